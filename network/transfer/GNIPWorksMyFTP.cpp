// Implements the FTP component's event handling: the masked protocol log, transfer progress, and
// the two-pass listing whose entries go through the listing parser.
#include "network/transfer/GNIPWorksMyFTP.h"

#include <strings.h>

#include "base/core/GScopeExit.h"
#include "network/transfer/GNFtpConnectionImp.h"

namespace {

const char kMaskedPassword[] = "PASS ********";

}  // namespace

void GNIPWorksMyFTP::RemoveLog(GNFtpConnectionLog* log)
{
    const int32_t at = logs_.Find(log);
    if (at >= 0)
        logs_.RemoveAt(at);
}

int32_t GNIPWorksMyFTP::List(const GBuffer& folder, GNFtpItemCallback* target)
{
    const Listing previous = listing_;
    entries_.Begin(GNRemotePath::Join(GBuffer(GetText(IPWORKS_FTP_PROP_REMOTE_PATH)), folder));
    // The listing state goes back on every way out of the listing.
    const GScopeExit restore([this, previous] {
        listing_ = previous;
        entries_.End();
    });
    listing_ = Listing::Details;
    const int32_t result = Do(IPWORKS_FTP_METHOD_LIST_DETAILS, nullptr);
    if (result == 0 && !entries_.Entries().IsEmpty()) {
        listing_ = Listing::Names;
        Do(IPWORKS_FTP_METHOD_LIST_NAMES, nullptr);
        listing_ = previous;
        entries_.Deliver(target, hideSkipped_, today_.isValid() ? today_ : QDate::currentDate());
    }
    return result;
}

int GNIPWorksMyFTP::FireDirList(IPWorksFTPDirListEvent& event)
{
    if (listing_ == Listing::Details)
        entries_.CollectListEntry(event.line ? event.line : "", event.fileName ? event.fileName : "", event.isDir != 0,
                                  event.fileSize, event.fileTime ? event.fileTime : "");
    else if (listing_ == Listing::Names && event.fileName)
        entries_.CollectName(event.fileName);
    return 0;
}

int GNIPWorksMyFTP::FirePITrail(IPWorksFTPPITrailEvent& event)
{
    if (!event.message || !*event.message || logs_.IsEmpty())
        return 0;
    const char* shown = strncasecmp(event.message, "PASS", 4) == 0 ? kMaskedPassword : event.message;
    for (GNFtpConnectionLog* log : logs_)
        log->LogLine(shown);
    return 0;
}

int GNIPWorksMyFTP::FireTransfer(IPWorksFTPTransferEvent& event)
{
    progress_.Show(event.bytesTransferred);
    return 0;
}
