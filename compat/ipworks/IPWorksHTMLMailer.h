// The mail network component: numbers of its properties, methods and events, event records, calls.
#pragma once

#include "compat/ipworks/IPWorksCommon.h"

// Opaque handle of one mail component.
typedef struct IPWorksHTMLMailer IPWorksHTMLMailer;

// Properties (IPWorks_HTMLMailer_Set / IPWorks_HTMLMailer_Get). The kind of each value is in brackets.
// Header values (16, 44, 55) may hold folded lines (CR LF followed by a blank), no other line end.
enum IPWorksHTMLMailerProperty {
    IPWORKS_MAILER_PROP_ATTACHMENT_COUNT = 1,  // [integer] grows or shrinks the attachment list
    IPWORKS_MAILER_PROP_ATTACHMENT_FILE = 2,   // [text, indexed] path of attachment i; must be readable
    IPWORKS_MAILER_PROP_ATTACHMENT_NAME = 3,   // [text, indexed] UTF-8 file name the message shows
    IPWORKS_MAILER_PROP_SEND_TO = 16,          // [text] To header value; the envelope recipient is
                                               // the address in its last <>, or the whole value
    IPWORKS_MAILER_PROP_LAST_REPLY = 25,       // [text, read] the server's last failure reply of
                                               // the last send, else its last reply
    IPWORKS_MAILER_PROP_MAIL_PORT = 27,        // [integer] 0 for the mode's usual port (25 or 465)
    IPWORKS_MAILER_PROP_MAIL_SERVER = 28,      // [text] host name or address
    IPWORKS_MAILER_PROP_BODY = 30,             // [text] UTF-8 message body
    IPWORKS_MAILER_PROP_HTML = 39,             // [integer] 1 the body is HTML, 0 plain text
    IPWORKS_MAILER_PROP_PASSWORD = 40,         // [text]
    IPWORKS_MAILER_PROP_FROM = 44,             // [text] From header value; envelope sender as for 16
    IPWORKS_MAILER_PROP_SSL_START_MODE = 52,   // [integer] IPWorksMailerSSLStartMode
    IPWORKS_MAILER_PROP_SUBJECT = 55,          // [text] Subject header value; "" for none
    IPWORKS_MAILER_PROP_TIMEOUT = 56,          // [integer] seconds for connect and for send; 0 = none
    IPWORKS_MAILER_PROP_USER = 57,             // [text] log-on user; "" sends no log-on
};

// Methods (IPWorks_HTMLMailer_Do).
enum IPWorksHTMLMailerMethod {
    IPWORKS_MAILER_METHOD_CONFIG = 3,   // one "Name=Value" text: OverrideFilename (accepted; the
                                        // names of property 3 are always used)
    IPWORKS_MAILER_METHOD_CONNECT = 4,  // opens the connection to the server
    IPWORKS_MAILER_METHOD_DISCONNECT = 5,
    IPWORKS_MAILER_METHOD_RESET = 11,  // empties the message: 1, 2, 3, 16, 30, 39, 44, 55
    IPWORKS_MAILER_METHOD_SEND = 12,   // sends the message over the open connection
};

// How the connection is secured. Certificates and host names are always verified, and a log-on
// never travels in plain text to a server that is not on the loopback interface.
enum IPWorksMailerSSLStartMode {
    IPWORKS_MAILER_SSL_STARTTLS = 0,  // StartTLS when the server offers it (demanded for a log-on)
    IPWORKS_MAILER_SSL_IMPLICIT = 1,  // TLS from the start
};

// Events. Ids not listed are not raised by this component.
enum IPWorksHTMLMailerEvent {
    IPWORKS_MAILER_EVENT_ERROR = 3,
    IPWORKS_MAILER_EVENT_PI_TRAIL = 4,  // one protocol line; log-on arguments are masked
    IPWORKS_MAILER_EVENT_SSL_SERVER_AUTHENTICATION = 5,
    IPWORKS_MAILER_EVENT_TRANSFER = 8,
};

// Result codes of this component besides the shared ones.
enum {
    IPWORKS_MAILER_ERR_PROTOCOL = 161,       // the server refused a command
    IPWORKS_MAILER_ERR_COMMUNICATION = 162,  // the exchange with the server failed
    IPWORKS_MAILER_ERR_NO_SERVER = 163,
    IPWORKS_MAILER_ERR_NO_SENDER = 164,     // missing or malformed sender
    IPWORKS_MAILER_ERR_NO_RECIPIENT = 165,  // missing or malformed recipient
    IPWORKS_MAILER_ERR_BUSY = 166,
    IPWORKS_MAILER_ERR_ATTACHMENT_INDEX = 170,
    IPWORKS_MAILER_ERR_HANDSHAKE = 276,        // TLS could not be set up (or was not offered)
    IPWORKS_MAILER_ERR_CERTIFICATE = 280,      // the server certificate was not accepted
    IPWORKS_MAILER_ERR_ATTACHMENT_FILE = 302,  // an attachment cannot be read
};

// Protocol trail directions.
enum { IPWORKS_TRAIL_CLIENT = 0, IPWORKS_TRAIL_SERVER = 1, IPWORKS_TRAIL_INFO = 2 };

// Event records. Texts are zero-terminated and owned by the component for the call's duration.
typedef IPWorksErrorEvent IPWorksMailerErrorEvent;

typedef struct {
    int direction;
    const char* message;
} IPWorksMailerPITrailEvent;

typedef IPWorksSSLServerAuthenticationEvent IPWorksMailerSSLServerAuthenticationEvent;

typedef struct {
    int direction;
    int64_t bytesTransferred;
    int percentDone;
} IPWorksMailerTransferEvent;

// Calls. Each returns a result code unless said otherwise.
IPWorksHTMLMailer* IPWorks_HTMLMailer_Create(IPWorksEventSink sink, void* context);
int IPWorks_HTMLMailer_Destroy(IPWorksHTMLMailer* component);
int IPWorks_HTMLMailer_Set(IPWorksHTMLMailer* component, int property, int index, const void* value, int length);
void* IPWorks_HTMLMailer_Get(IPWorksHTMLMailer* component, int property, int index, int* length, int64_t* value64);
int IPWorks_HTMLMailer_Do(IPWorksHTMLMailer* component, int method, int paramCount, void* params[], int paramLengths[]);
const char* IPWorks_HTMLMailer_GetLastError(IPWorksHTMLMailer* component);
int IPWorks_HTMLMailer_GetLastErrorCode(IPWorksHTMLMailer* component);

namespace ipworks {
// Whether a peer address (IPv4, IPv6 or IPv4-mapped IPv6 text) lies on the loopback interface.
bool IsLoopbackAddressText(const char* address);
}  // namespace ipworks
