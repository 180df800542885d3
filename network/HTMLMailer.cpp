// Implements the mail component class: creation of the component and the event sink that routes
// each event to its handler.
#include "HTMLMailer.h"

namespace {

const GNKitCalls<IPWorksHTMLMailer> kCalls = {
    &IPWorks_HTMLMailer_Create, &IPWorks_HTMLMailer_Destroy,      &IPWorks_HTMLMailer_Set,
    &IPWorks_HTMLMailer_Get,    &IPWorks_HTMLMailer_Do,           &IPWorks_HTMLMailer_GetLastError,
    &IPWorks_HTMLMailer_GetLastErrorCode,
};

using Handler = int (*)(HTMLMailer& component, void* params);

template <class Record, int (HTMLMailer::*Fire)(Record&)>
int Call(HTMLMailer& component, void* params)
{
    return (component.*Fire)(*static_cast<Record*>(params));
}

struct EventRoute {
    int id;
    Handler handler;
};

const EventRoute kEventRoutes[] = {
    {IPWORKS_MAILER_EVENT_ERROR, &Call<IPWorksMailerErrorEvent, &HTMLMailer::FireError>},
    {IPWORKS_MAILER_EVENT_PI_TRAIL, &Call<IPWorksMailerPITrailEvent, &HTMLMailer::FireProtocolTrail>},
    {IPWORKS_MAILER_EVENT_SSL_SERVER_AUTHENTICATION,
     &Call<IPWorksMailerSSLServerAuthenticationEvent, &HTMLMailer::FireSSLServerAuthentication>},
    {IPWORKS_MAILER_EVENT_TRANSFER, &Call<IPWorksMailerTransferEvent, &HTMLMailer::FireTransfer>},
};

}  // namespace

HTMLMailer::HTMLMailer() : GNKitObject<IPWorksHTMLMailer>(kCalls, &HTMLMailer::EventSink, this) {}

int HTMLMailer::EventSink(void* context, int eventId, void* params)
{
    HTMLMailer& component = *static_cast<HTMLMailer*>(context);
    if (eventId > IPWORKS_EXTRA_EVENT_BASE)
        return component.FireExtraEvent(eventId - IPWORKS_EXTRA_EVENT_BASE, params);
    for (const EventRoute& route : kEventRoutes) {
        if (route.id == eventId)
            return params ? route.handler(component, params) : 0;
    }
    return 0;
}

int HTMLMailer::FireError(IPWorksMailerErrorEvent&) { return 0; }
int HTMLMailer::FireProtocolTrail(IPWorksMailerPITrailEvent&) { return 0; }
int HTMLMailer::FireSSLServerAuthentication(IPWorksMailerSSLServerAuthenticationEvent&) { return 0; }
int HTMLMailer::FireTransfer(IPWorksMailerTransferEvent&) { return 0; }
int HTMLMailer::FireExtraEvent(int, void*) { return 0; }
