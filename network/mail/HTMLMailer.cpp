// Implements the mail component class: creation of the component and the event table its sink
// routes by.
#include "network/mail/HTMLMailer.h"

namespace {

const GNKitCalls<IPWorksHTMLMailer> kCalls = {
    &IPWorks_HTMLMailer_Create,
    &IPWorks_HTMLMailer_Destroy,
    &IPWorks_HTMLMailer_Set,
    &IPWorks_HTMLMailer_Get,
    &IPWorks_HTMLMailer_Do,
    &IPWorks_HTMLMailer_GetLastError,
    &IPWorks_HTMLMailer_GetLastErrorCode,
};

const GNKitEventRoute<HTMLMailer> kEventRoutes[] = {
    {IPWORKS_MAILER_EVENT_ERROR, &GNKitCall<&HTMLMailer::FireError>},
    {IPWORKS_MAILER_EVENT_PI_TRAIL, &GNKitCall<&HTMLMailer::FireProtocolTrail>},
    {IPWORKS_MAILER_EVENT_SSL_SERVER_AUTHENTICATION, &GNKitCall<&HTMLMailer::FireSSLServerAuthentication>},
    {IPWORKS_MAILER_EVENT_TRANSFER, &GNKitCall<&HTMLMailer::FireTransfer>},
};

}  // namespace

HTMLMailer::HTMLMailer() : GNKitObject<IPWorksHTMLMailer>(kCalls, &HTMLMailer::EventSink, this)
{
}

int HTMLMailer::EventSink(void* context, int eventId, void* params)
{
    return GNRouteKitEvent(context, eventId, params, kEventRoutes);
}

int HTMLMailer::FireError(IPWorksMailerErrorEvent&)
{
    return 0;
}
int HTMLMailer::FireProtocolTrail(IPWorksMailerPITrailEvent&)
{
    return 0;
}
int HTMLMailer::FireSSLServerAuthentication(IPWorksMailerSSLServerAuthenticationEvent&)
{
    return 0;
}
int HTMLMailer::FireTransfer(IPWorksMailerTransferEvent&)
{
    return 0;
}
int HTMLMailer::FireExtraEvent(int, void*)
{
    return 0;
}
