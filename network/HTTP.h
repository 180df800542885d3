#pragma once

#include <cstdint>

#include "IPWorksHTTP.h"

// The network components' HTTP class: one component object with one virtual handler per event the
// program may override (each does nothing and returns 0 by default) and typed property access.
class HTTP {
public:
    HTTP();  // throws GNException 10111001 when the component cannot be made
    HTTP(const HTTP&) = delete;
    HTTP& operator=(const HTTP&) = delete;
    virtual ~HTTP();

    // Event handlers in the order of the event ids; the records' out fields are written in place.
    virtual int FireConnected(IPWorksHTTPConnectedEvent& event);
    virtual int FireError(IPWorksHTTPErrorEvent& event);
    virtual int FireRedirect(IPWorksHTTPRedirectEvent& event);
    virtual int FireSSLServerAuthentication(IPWorksHTTPSSLServerAuthenticationEvent& event);
    virtual int FireStartTransfer(IPWorksHTTPStartTransferEvent& event);
    virtual int FireTransfer(IPWorksHTTPTransferEvent& event);
    // Events with ids above 10000, with the id less 10000.
    virtual int FireExtraEvent(int id, void* params);

    int SetInt(int property, int value);
    int SetInt64(int property, int64_t value);  // passed by address
    int SetText(int property, const char* text);  // zero-terminated UTF-8
    int SetBytes(int property, const void* bytes, int length);
    int GetInt(int property, int index = 0);
    const char* GetText(int property, int index = 0);  // valid until the next call; never null
    const void* GetBytes(int property, int& length);
    int Do(int method, const char* parameter);  // one zero-terminated parameter, or none for null
    const char* GetLastError();

    // The event sink handed to the component: builds the call of the handler of the event's id.
    static int EventSink(void* context, int eventId, void* params);

private:
    IPWorksHTTP* handle_;
};
