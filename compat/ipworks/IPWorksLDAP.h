// The LDAP network component: numbers of its properties, methods and events, event records, calls.
#pragma once

#include "compat/ipworks/IPWorksCommon.h"

// Opaque handle of one LDAP component.
typedef struct IPWorksLDAP IPWorksLDAP;

// Properties (IPWorks_LDAP_Set / IPWorks_LDAP_Get). The kind of each value is in brackets.
enum IPWorksLDAPProperty {
    IPWORKS_LDAP_PROP_ATTR_COUNT = 2,       // [integer, read] attributes of the entry being reported
    IPWORKS_LDAP_PROP_ATTR_NAME = 3,        // [text, read, indexed] name of attribute i; "" for a
                                            // further value of the attribute before it
    IPWORKS_LDAP_PROP_ATTR_VALUE = 5,       // [bytes, read, indexed] value of attribute i
    IPWORKS_LDAP_PROP_CONNECTED = 7,        // [integer, read] 1 while bound
    IPWORKS_LDAP_PROP_DN = 9,               // [text] DN that binds (bind) or where a search starts
    IPWORKS_LDAP_PROP_SSL_START_MODE = 17,  // [integer] IPWorksLDAPSSLStartMode
    IPWORKS_LDAP_PROP_PASSWORD = 21,        // [text] password of a simple bind
    IPWORKS_LDAP_PROP_SEARCH_SCOPE = 29,    // [integer] 0 base entry, 1 one level, 2 whole subtree
    IPWORKS_LDAP_PROP_SERVER = 32,          // [text] host name or address
    IPWORKS_LDAP_PROP_PORT = 33,            // [integer] 0 for the mode's usual port (389 or 636)
    IPWORKS_LDAP_PROP_TIMEOUT = 44,         // [integer] seconds for a whole method; 0 = none
};

// Methods (IPWorks_LDAP_Do).
enum IPWorksLDAPMethod {
    IPWORKS_LDAP_METHOD_CONFIG = 3,      // one "Name=Value" text: TrustedCAFile (PEM file path)
    IPWORKS_LDAP_METHOD_BIND = 5,        // connects and makes a simple bind with properties 9 and 21
    IPWORKS_LDAP_METHOD_INTERRUPT = 11,  // the one call allowed from another thread
    IPWORKS_LDAP_METHOD_SEARCH = 16,     // one parameter: the filter (RFC 4515); needs a bind
    IPWORKS_LDAP_METHOD_UNBIND = 17,
};

// How the connection is secured. Certificates and host names are always verified.
enum IPWorksLDAPSSLStartMode {
    IPWORKS_LDAP_SSL_AUTOMATIC = 0,  // TLS from the start on port 636, else none
    IPWORKS_LDAP_SSL_IMPLICIT = 1,   // TLS from the start (ldaps)
    IPWORKS_LDAP_SSL_EXPLICIT = 2,   // StartTLS before the bind
    IPWORKS_LDAP_SSL_NONE = 3,
};

// Events. Ids not listed are not raised by this component.
enum IPWorksLDAPEvent {
    IPWORKS_LDAP_EVENT_CONNECTED = 1,
    IPWORKS_LDAP_EVENT_CONNECTION_STATUS = 2,
    IPWORKS_LDAP_EVENT_ERROR = 4,
    IPWORKS_LDAP_EVENT_RESULT = 7,           // the result of a bind
    IPWORKS_LDAP_EVENT_SEARCH_COMPLETE = 8,  // the result of a search
    IPWORKS_LDAP_EVENT_SEARCH_RESULT = 10,   // one entry; its attributes are readable meanwhile
};

// Result codes of this component besides the shared ones. A result the directory sends (RFC 4511)
// reaches the caller through the Result and SearchComplete events and ends the method with
// IPWORKS_ERR_LDAP_RESULT.
enum {
    IPWORKS_ERR_LDAP_RESULT = 600,
    IPWORKS_ERR_LDAP_NOT_BOUND = 601,
    IPWORKS_ERR_LDAP_ENTRY_TOO_LARGE = 602,  // an entry past 1,000,000 values or an answer past
                                             // 256 MiB: the search fails rather than cut it
};

// Event records. Texts are zero-terminated and owned by the component for the call's duration.
typedef struct {
    int statusCode;  // 0 when the connection was made, else the result code
    const char* description;
} IPWorksLDAPConnectedEvent;

typedef struct {
    const char* connectionEvent;  // what happened ("TLS started")
    int statusCode;
    const char* description;
} IPWorksLDAPConnectionStatusEvent;

typedef IPWorksErrorEvent IPWorksLDAPErrorEvent;

typedef struct {
    int messageId;
    const char* dn;
    int resultCode;           // RFC 4511 result code; 0 success
    const char* description;  // the result's name and the server's diagnostic text
} IPWorksLDAPResultEvent;     // also the record of SearchComplete

typedef struct {
    int messageId;
    const char* dn;  // the entry's DN as the server sent it
} IPWorksLDAPSearchResultEvent;

// Calls. Each returns a result code (IPWorksResult) unless said otherwise.
IPWorksLDAP* IPWorks_LDAP_Create(IPWorksEventSink sink, void* context);
int IPWorks_LDAP_Destroy(IPWorksLDAP* component);
int IPWorks_LDAP_Set(IPWorksLDAP* component, int property, int index, const void* value, int length);
void* IPWorks_LDAP_Get(IPWorksLDAP* component, int property, int index, int* length, int64_t* value64);
int IPWorks_LDAP_Do(IPWorksLDAP* component, int method, int paramCount, void* params[], int paramLengths[]);
const char* IPWorks_LDAP_GetLastError(IPWorksLDAP* component);
int IPWorks_LDAP_GetLastErrorCode(IPWorksLDAP* component);
