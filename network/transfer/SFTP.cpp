// Implements the SFTP component class: creation of the component, the event table its sink routes
// by, and the two-parameter log-on call.
#include "network/transfer/SFTP.h"

namespace {

const GNKitCalls<IPWorksSFTP> kCalls = {
    &IPWorksSSH_SFTP_Create,
    &IPWorksSSH_SFTP_Destroy,
    &IPWorksSSH_SFTP_Set,
    &IPWorksSSH_SFTP_Get,
    &IPWorksSSH_SFTP_Do,
    &IPWorksSSH_SFTP_GetLastError,
    &IPWorksSSH_SFTP_GetLastErrorCode,
};

const GNKitEventRoute<SFTP> kEventRoutes[] = {
    {IPWORKS_SFTP_EVENT_DIR_LIST, &GNKitCall<&SFTP::FireDirList>},
    {IPWORKS_SFTP_EVENT_AUTHENTICATION_PROMPT, &GNKitCall<&SFTP::FireAuthenticationPrompt>},
    {IPWORKS_SFTP_EVENT_SERVER_AUTHENTICATION, &GNKitCall<&SFTP::FireSSHServerAuthentication>},
    {IPWORKS_SFTP_EVENT_TRANSFER, &GNKitCall<&SFTP::FireTransfer>},
};

}  // namespace

SFTP::SFTP() : GNKitObject<IPWorksSFTP>(kCalls, &SFTP::EventSink, this)
{
}

int SFTP::EventSink(void* context, int eventId, void* params)
{
    return GNRouteKitEvent(context, eventId, params, kEventRoutes);
}

int SFTP::FireDirList(IPWorksSFTPDirListEvent&)
{
    return 0;
}
int SFTP::FireAuthenticationPrompt(IPWorksSFTPAuthenticationPromptEvent&)
{
    return 0;
}
int SFTP::FireSSHServerAuthentication(IPWorksSFTPServerAuthenticationEvent&)
{
    return 0;
}
int SFTP::FireTransfer(IPWorksSFTPTransferEvent&)
{
    return 0;
}
int SFTP::FireExtraEvent(int, void*)
{
    return 0;
}

int SFTP::DoLogOn(const char* host, int port)
{
    const void* const params[2] = {host ? host : "", IPWorksIntValue(port)};
    const int lengths[2] = {0, 0};
    return DoWith(IPWORKS_SFTP_METHOD_LOG_ON, 2, params, lengths);
}
