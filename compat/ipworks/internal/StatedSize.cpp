// Implements the checks of a transfer's sizes against the sizes its server states.
#include "compat/ipworks/internal/StatedSize.h"

#include "compat/ipworks/IPWorksCommon.h"

namespace ipworks {

int CheckReceivedSize(int64_t stated, int64_t received, std::string& why)
{
    if (stated < 0 || received == stated)
        return 0;
    why = "The server stated " + std::to_string(stated) + " bytes and sent " + std::to_string(received);
    return IPWORKS_ERR_TRANSFER;
}

int CheckResumedUploadTarget(int64_t remote, int64_t start, int64_t total, std::string& why)
{
    if (remote < 0) {
        why = "The server states no size for the remote file: an upload resumed at " + std::to_string(start) +
              " cannot know that it continues it";
        return IPWORKS_ERR_TRANSFER;
    }
    if (remote >= start && remote <= total)
        return 0;
    why = "The remote file holds " + std::to_string(remote) + " bytes: an upload resumed at " + std::to_string(start) +
          (remote < start ? " would leave a gap before it"
                          : " would keep its bytes after the end of the local file of " + std::to_string(total));
    return IPWORKS_ERR_TRANSFER;
}

int CheckKeptSize(int64_t stated, int64_t total, std::string& why)
{
    if (stated < 0 || stated == total)
        return 0;
    why = "The server states it keeps " + std::to_string(stated) + " bytes of a file of " + std::to_string(total);
    return IPWORKS_ERR_TRANSFER;
}

}  // namespace ipworks
