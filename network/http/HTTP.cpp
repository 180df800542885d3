// Implements the HTTP component class: creation of the component and the event table its sink
// routes by.
#include "network/http/HTTP.h"

namespace {

const GNKitCalls<IPWorksHTTP> kCalls = {
    &IPWorks_HTTP_Create,       &IPWorks_HTTP_Destroy,          &IPWorks_HTTP_Set, &IPWorks_HTTP_Get, &IPWorks_HTTP_Do,
    &IPWorks_HTTP_GetLastError, &IPWorks_HTTP_GetLastErrorCode,
};

const GNKitEventRoute<HTTP> kEventRoutes[] = {
    {IPWORKS_HTTP_EVENT_CONNECTED, &GNKitCall<&HTTP::FireConnected>},
    {IPWORKS_HTTP_EVENT_ERROR, &GNKitCall<&HTTP::FireError>},
    {IPWORKS_HTTP_EVENT_REDIRECT, &GNKitCall<&HTTP::FireRedirect>},
    {IPWORKS_HTTP_EVENT_SSL_SERVER_AUTHENTICATION, &GNKitCall<&HTTP::FireSSLServerAuthentication>},
    {IPWORKS_HTTP_EVENT_START_TRANSFER, &GNKitCall<&HTTP::FireStartTransfer>},
    {IPWORKS_HTTP_EVENT_TRANSFER, &GNKitCall<&HTTP::FireTransfer>},
};

}  // namespace

HTTP::HTTP() : GNKitObject<IPWorksHTTP>(kCalls, &HTTP::EventSink, this)
{
}

int HTTP::EventSink(void* context, int eventId, void* params)
{
    return GNRouteKitEvent(context, eventId, params, kEventRoutes);
}

int HTTP::FireConnected(IPWorksHTTPConnectedEvent&)
{
    return 0;
}
int HTTP::FireError(IPWorksHTTPErrorEvent&)
{
    return 0;
}
int HTTP::FireRedirect(IPWorksHTTPRedirectEvent&)
{
    return 0;
}
int HTTP::FireSSLServerAuthentication(IPWorksHTTPSSLServerAuthenticationEvent&)
{
    return 0;
}
int HTTP::FireStartTransfer(IPWorksHTTPStartTransferEvent&)
{
    return 0;
}
int HTTP::FireTransfer(IPWorksHTTPTransferEvent&)
{
    return 0;
}
int HTTP::FireExtraEvent(int, void*)
{
    return 0;
}
