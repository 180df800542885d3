// The ping network component: numbers of its properties and methods, and its calls.
#pragma once

#include "compat/ipworks/IPWorksCommon.h"

// Opaque handle of one ping component.
typedef struct IPWorksPing IPWorksPing;

// Properties (IPWorks_Ping_Set / IPWorks_Ping_Get). The kind of each value is in brackets.
enum IPWorksPingProperty {
    IPWORKS_PING_PROP_TIMEOUT = 4,      // [integer] seconds to wait for the echo reply; 0 or less
                                        // means the default of 10
    IPWORKS_PING_PROP_REMOTE_HOST = 5,  // [text] IPv4 dotted address or host name; refused (11001)
                                        // when it is not a valid host name or has no IPv4 address
    IPWORKS_PING_PROP_PACKET_SIZE = 9,  // [integer] data bytes of the echo request, 0 to 65000;
                                        // default 32
};

// Methods (IPWorks_Ping_Do).
enum IPWorksPingMethod {
    IPWORKS_PING_METHOD_PING = 5,  // one text parameter, the host (property 5 when absent or
                                   // empty); sends one ICMP echo request and waits for its reply
};

// Results of the ping besides the shared ones.
enum IPWorksPingResult {
    IPWORKS_PING_ERR_NO_HOST = 1125,  // no host to ping
};

// Calls. Each returns a result code (IPWorksResult) unless said otherwise. Pinging needs an ICMP
// socket: a datagram one where the system allows it to the process's group, else a raw one, which
// needs the right to open raw sockets; without either the ping fails with 10013.
IPWorksPing* IPWorks_Ping_Create(IPWorksEventSink sink, void* context);
int IPWorks_Ping_Destroy(IPWorksPing* component);
int IPWorks_Ping_Set(IPWorksPing* component, int property, int index, const void* value, int length);
void* IPWorks_Ping_Get(IPWorksPing* component, int property, int index, int* length, int64_t* value64);
int IPWorks_Ping_Do(IPWorksPing* component, int method, int paramCount, void* params[], int paramLengths[]);
const char* IPWorks_Ping_GetLastError(IPWorksPing* component);
int IPWorks_Ping_GetLastErrorCode(IPWorksPing* component);
