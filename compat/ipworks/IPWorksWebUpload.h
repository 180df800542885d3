// The upload network component: numbers of its properties, methods and events, event records, calls.
// It sends one POST as a multipart form; certificates, redirects and interrupt behave as in HTTP.
#pragma once

#include "compat/ipworks/IPWorksCommon.h"
#include "compat/ipworks/IPWorksHTTP.h"

// Opaque handle of one upload component.
typedef struct IPWorksWebUpload IPWorksWebUpload;

// Properties (IPWorks_WebUpload_Set / IPWorks_WebUpload_Get). The kind of each value is in brackets.
enum IPWorksWebUploadProperty {
    IPWORKS_WEBUPLOAD_PROP_AUTHORIZATION = 2,     // [text] Authorization header value (schemes 2, 6)
    IPWORKS_WEBUPLOAD_PROP_AUTH_SCHEME = 3,       // [integer] IPWorksHTTPAuthScheme
    IPWORKS_WEBUPLOAD_PROP_LOCAL_FILE = 31,       // [text] file that receives the answer; "" for none
    IPWORKS_WEBUPLOAD_PROP_OTHER_HEADERS = 33,    // [bytes] extra request header lines
    IPWORKS_WEBUPLOAD_PROP_HEADER_COUNT = 34,     // [integer, read] parsed headers of the last answer
    IPWORKS_WEBUPLOAD_PROP_HEADER_NAME = 35,      // [text, read, indexed] name of header i
    IPWORKS_WEBUPLOAD_PROP_HEADER_VALUE = 36,     // [text, read, indexed] value of header i
    IPWORKS_WEBUPLOAD_PROP_PASSWORD = 37,         // [text] password (schemes 0, 1, 4, 5)
    IPWORKS_WEBUPLOAD_PROP_STATUS_LINE = 53,      // [text, read] status line of the last answer
    IPWORKS_WEBUPLOAD_PROP_TIMEOUT = 54,          // [integer] seconds for a whole upload; 0 = none
    IPWORKS_WEBUPLOAD_PROP_KEPT_DATA_LIMIT = 56,  // [64-bit] KiB of the answer the component keeps
    IPWORKS_WEBUPLOAD_PROP_URL = 58,              // [text] request URL
    IPWORKS_WEBUPLOAD_PROP_USER = 59,             // [text] user (schemes 0, 1, 4, 5)
};

// Methods (IPWorks_WebUpload_Do). Texts are zero-terminated unless a length is given.
enum IPWorksWebUploadMethod {
    IPWORKS_WEBUPLOAD_METHOD_ADD_FILE = 3,   // field name (UTF-8), local path (ASCII or UTF-8), and
                                             // optionally the file name the form announces (UTF-8;
                                             // default: the path's last component). The file must
                                             // be readable when added (result 303 otherwise).
    IPWORKS_WEBUPLOAD_METHOD_ADD_FIELD = 4,  // field name, value (bytes with their lengths)
    IPWORKS_WEBUPLOAD_METHOD_CONFIG = 5,     // one "Name=Value" text: EncodeURL, TrustedCAFile
    IPWORKS_WEBUPLOAD_METHOD_INTERRUPT = 7,  // as the HTTP component's interrupt
    IPWORKS_WEBUPLOAD_METHOD_RESET = 8,      // every request property and both field lists cleared
    IPWORKS_WEBUPLOAD_METHOD_UPLOAD = 9,     // POST of the fields, files first, in the order added;
                                             // an optional URL parameter, else property 58
};

// Events. The records of 5, 8, 10 and 14 are the HTTP component's; Transfer reports only answer
// bytes (direction 1), and the form's sending is reported by UploadProgress.
enum IPWorksWebUploadEvent {
    IPWORKS_WEBUPLOAD_EVENT_ERROR = 5,
    IPWORKS_WEBUPLOAD_EVENT_REDIRECT = 8,
    IPWORKS_WEBUPLOAD_EVENT_SSL_SERVER_AUTHENTICATION = 10,
    IPWORKS_WEBUPLOAD_EVENT_TRANSFER = 14,
    IPWORKS_WEBUPLOAD_EVENT_UPLOAD_PROGRESS = 15,
};

typedef IPWorksHTTPErrorEvent IPWorksWebUploadErrorEvent;
typedef IPWorksHTTPRedirectEvent IPWorksWebUploadRedirectEvent;
typedef IPWorksHTTPSSLServerAuthenticationEvent IPWorksWebUploadSSLServerAuthenticationEvent;
typedef IPWorksHTTPTransferEvent IPWorksWebUploadTransferEvent;

typedef struct {
    int percentDone;  // of the form's bytes sent so far
} IPWorksWebUploadUploadProgressEvent;

// Calls, as the HTTP component's.
IPWorksWebUpload* IPWorks_WebUpload_Create(IPWorksEventSink sink, void* context);
int IPWorks_WebUpload_Destroy(IPWorksWebUpload* component);
int IPWorks_WebUpload_Set(IPWorksWebUpload* component, int property, int index, const void* value, int length);
void* IPWorks_WebUpload_Get(IPWorksWebUpload* component, int property, int index, int* length, int64_t* value64);
int IPWorks_WebUpload_Do(IPWorksWebUpload* component, int method, int paramCount, void* params[], int paramLengths[]);
const char* IPWorks_WebUpload_GetLastError(IPWorksWebUpload* component);
int IPWorks_WebUpload_GetLastErrorCode(IPWorksWebUpload* component);
