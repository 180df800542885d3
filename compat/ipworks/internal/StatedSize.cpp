// Implements the check of a download's byte count against the size its server stated.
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

}  // namespace ipworks
