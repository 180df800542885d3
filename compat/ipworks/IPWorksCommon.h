// What every network component shares: the event sink, how property values travel, result codes.
#pragma once

#include <stdint.h>

// The event sink a component calls for each of its events, on the thread that runs the component's
// method. `params` points to the event's parameter record (see the component's header); the sink
// writes the out fields (the accept flags) in place. The sink's return value is kept by the
// component. An exception thrown by the sink never passes through C code: the component catches
// it, ends the running method and throws it again from the method call.
typedef int (*IPWorksEventSink)(void* context, int eventId, void* params);

// Property values travel as one pointer and a length. The kind of a property decides the form:
//   integer  value = (const void*)(intptr_t)n, length 0; read back the same way;
//   64-bit   value = const int64_t* (passed by address), length 0; read back through `value64`;
//   text     value = zero-terminated UTF-8, length 0, or its bytes with their count in `length`
//            (taken whole, NUL bytes included); read back as a zero-terminated text;
//   bytes    value = the bytes, length = their count; read back with their count in `length`.
// A text or byte value read from a component stays valid until the next call on that component.
// Method parameters travel the same way: a text with length 0 is zero-terminated, one with a length
// is taken whole. A component that is handed a text whole refuses, naming it, one it cannot send
// whole (one holding NUL), before anything is sent; the HTTP and LDAP components do.
inline const void* IPWorksIntValue(int n)
{
    return (const void*)(intptr_t)n;
}
inline int IPWorksIntOf(const void* value)
{
    return (int)(intptr_t)value;
}

// Result codes of methods and property calls. 0 is success. Socket failures use the socket-error
// numbers the kit maps (10000 + the classic socket error number), host look-ups 11001 to 11004.
enum IPWorksResult {
    IPWORKS_OK = 0,
    IPWORKS_ERR_BUSY = 143,                 // a method runs already on this component
    IPWORKS_ERR_BAD_REPLY = 150,            // the server's answer is not HTTP the component reads
    IPWORKS_ERR_HTTP_STATUS = 151,          // an error status (>= 400), a redirect that cannot be followed,
                                            // no final answer, or for a GET not the whole of what it asked
    IPWORKS_ERR_BAD_URL = 153,              // not an http or https URL, or a malformed one
    IPWORKS_ERR_RANGE_NOT_SUPPORTED = 155,  // a Range request was answered without 206
    IPWORKS_ERR_BAD_INDEX = 156,            // an indexed property read or written out of range
    IPWORKS_ERR_TRANSFER = 160,             // any other failure of the transfer
    IPWORKS_ERR_TIMEOUT = 201,              // the method did not end within the time-out
    IPWORKS_ERR_INVALID_VALUE = 211,        // an unknown property, method or value
    IPWORKS_ERR_INTERRUPTED = 301,          // the running method was interrupted
    IPWORKS_ERR_LOCAL_FILE = 303,           // the local file could not be opened or written
    IPWORKS_ERR_OUT_OF_MEMORY = 304,
    IPWORKS_ERR_LOCAL_FILE_CHANGED = 305,   // the local file changed while the download ran: nothing replaced
    IPWORKS_ERR_LOCAL_ATTRIBUTES = 306,     // the local file has attributes its download could not keep
    IPWORKS_ERR_CONNECTION_DROPPED = 1120,  // the server closed the connection mid-answer
    IPWORKS_ERR_SOCKET_INTERRUPTED = 10004,
    IPWORKS_ERR_ACCESS = 10013,
    IPWORKS_ERR_INVALID_ARGUMENT = 10022,  // a name for the server holds CR, LF or NUL
    IPWORKS_ERR_TOO_MANY_FILES = 10024,
    IPWORKS_ERR_ADDRESS_IN_USE = 10048,
    IPWORKS_ERR_ADDRESS_NOT_AVAILABLE = 10049,
    IPWORKS_ERR_NETWORK_DOWN = 10050,
    IPWORKS_ERR_NETWORK_UNREACHABLE = 10051,
    IPWORKS_ERR_CONNECTION_ABORTED = 10053,
    IPWORKS_ERR_CONNECTION_RESET = 10054,
    IPWORKS_ERR_NO_BUFFER_SPACE = 10055,
    IPWORKS_ERR_CONNECTION_TIMED_OUT = 10060,
    IPWORKS_ERR_CONNECTION_REFUSED = 10061,
    IPWORKS_ERR_HOST_DOWN = 10064,
    IPWORKS_ERR_NO_ROUTE_TO_HOST = 10065,
    IPWORKS_ERR_HOST_NOT_FOUND = 11001,
    IPWORKS_ERR_HOST_TRY_AGAIN = 11002,
    IPWORKS_ERR_HOST_NO_RECOVERY = 11003,
    IPWORKS_ERR_HOST_NO_ADDRESS = 11004,
    IPWORKS_ERR_SECURE_CONNECTION = 270,    // the secure connection could not be set up
    IPWORKS_ERR_CERTIFICATE_REFUSED = 271,  // the server certificate was not accepted
};

// Events with ids above this number are extra events of a component (id minus this number).
enum { IPWORKS_EXTRA_EVENT_BASE = 10000 };

// The event records that several kinds share, each kind naming them after itself
// (IPWorksHTTPErrorEvent and its like). Texts are zero-terminated and owned by the component for
// the call's duration.
typedef struct {
    int errorCode;
    const char* description;
} IPWorksErrorEvent;

typedef struct {
    const unsigned char* certificate;  // DER bytes of the server certificate
    const char* subject;
    const char* issuer;
    const char* status;  // "OK" when the certificate and host name verified
    int accept;          // in: 1 when status is "OK"; out: 1 accepts, 0 refuses
    int certificateLength;
} IPWorksSSLServerAuthenticationEvent;
