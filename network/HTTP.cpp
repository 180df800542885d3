// Implements the HTTP component class: creation and destruction of the component, the event sink
// that routes each event to its handler, and the typed property calls.
#include "HTTP.h"

#include <cstdint>

#include "GNException.h"

namespace {

constexpr int32_t kInternalError = 10111001;

using Handler = int (*)(HTTP& component, void* params);

template <class Record, int (HTTP::*Fire)(Record&)>
int Call(HTTP& component, void* params)
{
    return (component.*Fire)(*static_cast<Record*>(params));
}

struct EventRoute {
    int id;
    Handler handler;
};

const EventRoute kEventRoutes[] = {
    {IPWORKS_HTTP_EVENT_CONNECTED, &Call<IPWorksHTTPConnectedEvent, &HTTP::FireConnected>},
    {IPWORKS_HTTP_EVENT_ERROR, &Call<IPWorksHTTPErrorEvent, &HTTP::FireError>},
    {IPWORKS_HTTP_EVENT_REDIRECT, &Call<IPWorksHTTPRedirectEvent, &HTTP::FireRedirect>},
    {IPWORKS_HTTP_EVENT_SSL_SERVER_AUTHENTICATION,
     &Call<IPWorksHTTPSSLServerAuthenticationEvent, &HTTP::FireSSLServerAuthentication>},
    {IPWORKS_HTTP_EVENT_START_TRANSFER, &Call<IPWorksHTTPStartTransferEvent, &HTTP::FireStartTransfer>},
    {IPWORKS_HTTP_EVENT_TRANSFER, &Call<IPWorksHTTPTransferEvent, &HTTP::FireTransfer>},
};

}  // namespace

HTTP::HTTP() : handle_(IPWorks_HTTP_Create(&HTTP::EventSink, this))
{
    if (!handle_)
        throw GNException(kInternalError);
}

HTTP::~HTTP()
{
    IPWorks_HTTP_Destroy(handle_);
}

int HTTP::EventSink(void* context, int eventId, void* params)
{
    HTTP& component = *static_cast<HTTP*>(context);
    if (eventId > IPWORKS_EXTRA_EVENT_BASE)
        return component.FireExtraEvent(eventId - IPWORKS_EXTRA_EVENT_BASE, params);
    for (const EventRoute& route : kEventRoutes) {
        if (route.id == eventId)
            return params ? route.handler(component, params) : 0;
    }
    return 0;
}

int HTTP::FireConnected(IPWorksHTTPConnectedEvent&) { return 0; }
int HTTP::FireError(IPWorksHTTPErrorEvent&) { return 0; }
int HTTP::FireRedirect(IPWorksHTTPRedirectEvent&) { return 0; }
int HTTP::FireSSLServerAuthentication(IPWorksHTTPSSLServerAuthenticationEvent&) { return 0; }
int HTTP::FireStartTransfer(IPWorksHTTPStartTransferEvent&) { return 0; }
int HTTP::FireTransfer(IPWorksHTTPTransferEvent&) { return 0; }
int HTTP::FireExtraEvent(int, void*) { return 0; }

int HTTP::SetInt(int property, int value)
{
    return IPWorks_HTTP_Set(handle_, property, 0, IPWorksIntValue(value), 0);
}

int HTTP::SetInt64(int property, int64_t value)
{
    return IPWorks_HTTP_Set(handle_, property, 0, &value, 0);
}

int HTTP::SetText(int property, const char* text)
{
    return IPWorks_HTTP_Set(handle_, property, 0, text ? text : "", 0);
}

int HTTP::SetBytes(int property, const void* bytes, int length)
{
    return IPWorks_HTTP_Set(handle_, property, 0, bytes, length);
}

int HTTP::GetInt(int property, int index)
{
    return IPWorksIntOf(IPWorks_HTTP_Get(handle_, property, index, nullptr, nullptr));
}

const char* HTTP::GetText(int property, int index)
{
    const char* text = static_cast<const char*>(IPWorks_HTTP_Get(handle_, property, index, nullptr, nullptr));
    return text ? text : "";
}

const void* HTTP::GetBytes(int property, int& length)
{
    length = 0;
    const void* bytes = IPWorks_HTTP_Get(handle_, property, 0, &length, nullptr);
    if (!bytes || length < 0)
        length = 0;
    return bytes;
}

int HTTP::Do(int method, const char* parameter)
{
    if (!parameter)
        return IPWorks_HTTP_Do(handle_, method, 0, nullptr, nullptr);
    void* params[1] = {const_cast<char*>(parameter)};
    int lengths[1] = {0};
    return IPWorks_HTTP_Do(handle_, method, 1, params, lengths);
}

const char* HTTP::GetLastError()
{
    const char* text = IPWorks_HTTP_GetLastError(handle_);
    return text ? text : "";
}
