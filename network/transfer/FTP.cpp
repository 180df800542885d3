// Implements the FTP component class: creation of the component and the event table its sink
// routes by.
#include "network/transfer/FTP.h"

namespace {

const GNKitCalls<IPWorksFTP> kCalls = {
    &IPWorks_FTP_Create,       &IPWorks_FTP_Destroy,          &IPWorks_FTP_Set, &IPWorks_FTP_Get, &IPWorks_FTP_Do,
    &IPWorks_FTP_GetLastError, &IPWorks_FTP_GetLastErrorCode,
};

const GNKitEventRoute<FTP> kEventRoutes[] = {
    {IPWORKS_FTP_EVENT_DIR_LIST, &GNKitCall<&FTP::FireDirList>},
    {IPWORKS_FTP_EVENT_PI_TRAIL, &GNKitCall<&FTP::FirePITrail>},
    {IPWORKS_FTP_EVENT_TRANSFER, &GNKitCall<&FTP::FireTransfer>},
};

}  // namespace

FTP::FTP() : GNKitObject<IPWorksFTP>(kCalls, &FTP::EventSink, this)
{
}

int FTP::EventSink(void* context, int eventId, void* params)
{
    return GNRouteKitEvent(context, eventId, params, kEventRoutes);
}

int FTP::FireDirList(IPWorksFTPDirListEvent&)
{
    return 0;
}
int FTP::FirePITrail(IPWorksFTPPITrailEvent&)
{
    return 0;
}
int FTP::FireTransfer(IPWorksFTPTransferEvent&)
{
    return 0;
}
int FTP::FireExtraEvent(int, void*)
{
    return 0;
}
