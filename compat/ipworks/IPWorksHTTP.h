// The HTTP network component: numbers of its properties, methods and events, event records, calls.
#pragma once

#include "compat/ipworks/IPWorksCommon.h"

// Opaque handle of one HTTP component.
typedef struct IPWorksHTTP IPWorksHTTP;

// Properties (IPWorks_HTTP_Set / IPWorks_HTTP_Get). The kind of each value is in brackets.
enum IPWorksHTTPProperty {
    IPWORKS_HTTP_PROP_ATTACHED_FILE = 3,            // [text] path of a file sent as the body of POST/PUT
    IPWORKS_HTTP_PROP_AUTHORIZATION = 4,            // [text] Authorization header value (schemes 2, 6)
    IPWORKS_HTTP_PROP_AUTH_SCHEME = 5,              // [integer] IPWorksHTTPAuthScheme
    IPWORKS_HTTP_PROP_CONTENT_TYPE = 7,             // [bytes] content type of the request body
    IPWORKS_HTTP_PROP_FOLLOW_REDIRECTS = 21,        // [integer] IPWorksHTTPRedirectPolicy
    IPWORKS_HTTP_PROP_LOCAL_FILE = 27,              // [text] file that receives the body; "" for none
    IPWORKS_HTTP_PROP_OTHER_HEADERS = 29,           // [bytes] extra request header lines (CR LF or LF)
    IPWORKS_HTTP_PROP_HEADER_COUNT = 30,            // [integer, read] parsed headers of the last answer
    IPWORKS_HTTP_PROP_HEADER_NAME = 31,             // [text, read, indexed] name of header i
    IPWORKS_HTTP_PROP_HEADER_VALUE = 32,            // [text, read, indexed] value of header i
    IPWORKS_HTTP_PROP_PASSWORD = 33,                // [text] password (schemes 0, 1, 4, 5)
    IPWORKS_HTTP_PROP_POST_DATA = 34,               // [bytes] request body of POST/PUT
    IPWORKS_HTTP_PROP_PROXY_PASSWORD = 38,          // [text]
    IPWORKS_HTTP_PROP_PROXY_PORT = 39,              // [integer] default 8080
    IPWORKS_HTTP_PROP_PROXY_SERVER = 40,            // [text] proxy host; "" for no proxy
    IPWORKS_HTTP_PROP_PROXY_TUNNEL = 41,            // [integer] IPWorksHTTPProxyTunnel
    IPWORKS_HTTP_PROP_PROXY_USER = 42,              // [text]
    IPWORKS_HTTP_PROP_RANGE = 43,                   // [text] "offset-" or "first-last"; "" for none
    IPWORKS_HTTP_PROP_STATUS_LINE = 52,             // [text, read] status line of the last answer
    IPWORKS_HTTP_PROP_TIMEOUT = 53,                 // [integer] seconds for a whole method; 0 = none
    IPWORKS_HTTP_PROP_TRANSFERRED_DATA = 54,        // [bytes, read] kept start of the last answer's body
    IPWORKS_HTTP_PROP_TRANSFERRED_DATA_LIMIT = 55,  // [64-bit] KiB of the body kept for 54
    IPWORKS_HTTP_PROP_URL = 57,                     // [text] request URL
    IPWORKS_HTTP_PROP_USER = 62,                    // [text] user (schemes 0, 1, 4, 5)
};

// Methods (IPWorks_HTTP_Do). Request methods take the URL (UTF-8 text) as their one parameter; an
// absent or empty URL uses property 57.
enum IPWorksHTTPMethod {
    IPWORKS_HTTP_METHOD_CONFIG = 3,  // one "Name=Value" text: UsePlatformCertVerification,
                                     // EncodeURL (true/false), TrustedCAFile (PEM file path)
    IPWORKS_HTTP_METHOD_DELETE = 4,
    IPWORKS_HTTP_METHOD_GET = 6,
    IPWORKS_HTTP_METHOD_HEAD = 7,
    IPWORKS_HTTP_METHOD_INTERRUPT = 8,  // the one call allowed from another thread; it ends a
                                        // running request (result 301) and is lost otherwise
    IPWORKS_HTTP_METHOD_POST = 9,
    IPWORKS_HTTP_METHOD_PUT = 10,
    IPWORKS_HTTP_METHOD_RESET = 12,  // every property back to its default
};

enum IPWorksHTTPAuthScheme {
    IPWORKS_HTTP_AUTH_BASIC = 0,
    IPWORKS_HTTP_AUTH_DIGEST = 1,
    IPWORKS_HTTP_AUTH_PROPRIETARY = 2,  // property 4 is sent as the Authorization header
    IPWORKS_HTTP_AUTH_NONE = 3,
    IPWORKS_HTTP_AUTH_NTLM = 4,
    IPWORKS_HTTP_AUTH_NEGOTIATE = 5,
    IPWORKS_HTTP_AUTH_OAUTH = 6,  // property 4 is sent as the Authorization header
};

enum IPWorksHTTPRedirectPolicy {
    IPWORKS_HTTP_REDIRECT_NEVER = 0,   // the Redirect event is offered with accept 0
    IPWORKS_HTTP_REDIRECT_FOLLOW = 2,  // the Redirect event is offered with accept 1
};

enum IPWorksHTTPProxyTunnel {
    IPWORKS_HTTP_PROXY_AUTO = 0,  // https through a tunnel, http through the proxy
    IPWORKS_HTTP_PROXY_ALWAYS_TUNNEL = 1,
    IPWORKS_HTTP_PROXY_NEVER_TUNNEL = 2,
    IPWORKS_HTTP_PROXY_TUNNEL_HTTPS = 3,  // same as automatic
};

// Events. Ids not listed are not raised by this component.
enum IPWorksHTTPEvent {
    IPWORKS_HTTP_EVENT_CONNECTED = 1,
    IPWORKS_HTTP_EVENT_ERROR = 5,
    IPWORKS_HTTP_EVENT_REDIRECT = 8,
    IPWORKS_HTTP_EVENT_SSL_SERVER_AUTHENTICATION = 10,
    IPWORKS_HTTP_EVENT_START_TRANSFER = 12,
    IPWORKS_HTTP_EVENT_TRANSFER = 14,
    IPWORKS_HTTP_EVENT_LAST = 14,  // highest event id of the HTTP component
};

// Transfer directions.
enum { IPWORKS_DIRECTION_TO_SERVER = 0, IPWORKS_DIRECTION_FROM_SERVER = 1 };

// Event records. Texts are zero-terminated and owned by the component for the call's duration.
typedef struct {
    int statusCode;  // 0 when the connection was made, else the result code
    const char* description;
} IPWorksHTTPConnectedEvent;

typedef IPWorksErrorEvent IPWorksHTTPErrorEvent;

typedef struct {
    const char* location;  // the absolute URL the server redirects to
    int accept;            // in: what the redirect policy allows; out: 1 follows, 0 refuses
} IPWorksHTTPRedirectEvent;

typedef IPWorksSSLServerAuthenticationEvent IPWorksHTTPSSLServerAuthenticationEvent;

typedef struct {
    int direction;
} IPWorksHTTPStartTransferEvent;

typedef struct {
    int direction;
    int64_t bytesTransferred;  // in this direction so far, this piece included
    int percentDone;           // 0 when the total is unknown
    const unsigned char* data;
    int length;
} IPWorksHTTPTransferEvent;

// Calls. Each returns a result code (IPWorksResult) unless said otherwise.
IPWorksHTTP* IPWorks_HTTP_Create(IPWorksEventSink sink, void* context);
int IPWorks_HTTP_Destroy(IPWorksHTTP* component);
int IPWorks_HTTP_Set(IPWorksHTTP* component, int property, int index, const void* value, int length);
// Returns the value in the property's form; fills `length` for bytes and `value64` for 64-bit
// properties when they are given. An unknown property returns null and sets the last error.
void* IPWorks_HTTP_Get(IPWorksHTTP* component, int property, int index, int* length, int64_t* value64);
int IPWorks_HTTP_Do(IPWorksHTTP* component, int method, int paramCount, void* params[], int paramLengths[]);
// The last error of the component: empty after a call that succeeded.
const char* IPWorks_HTTP_GetLastError(IPWorksHTTP* component);
int IPWorks_HTTP_GetLastErrorCode(IPWorksHTTP* component);
