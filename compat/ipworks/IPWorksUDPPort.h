// The UDP port network component: numbers of its properties, methods and events, event records, calls.
#pragma once

#include "compat/ipworks/IPWorksCommon.h"

// Opaque handle of one UDP port component.
typedef struct IPWorksUDPPort IPWorksUDPPort;

// Properties (IPWorks_UDPPort_Set / IPWorks_UDPPort_Get). The kind of each value is in brackets.
enum IPWorksUDPPortProperty {
    IPWORKS_UDPPORT_PROP_ACTIVE = 2,        // [integer] 1 binds the local port, 0 closes it
    IPWORKS_UDPPORT_PROP_DATA_TO_SEND = 3,  // [bytes, write] sends one datagram to the remote
                                            // host and port; the port must be active
    IPWORKS_UDPPORT_PROP_LOCAL_PORT = 6,    // [integer] 0 for any free port; reads back the
                                            // bound port while active; set while active, the
                                            // new port is bound before the old one is let go
    IPWORKS_UDPPORT_PROP_REMOTE_HOST = 7,   // [text] IPv4 dotted address or host name
    IPWORKS_UDPPORT_PROP_REMOTE_PORT = 8,   // [integer]
};

// Methods (IPWorks_UDPPort_Do).
enum IPWorksUDPPortMethod {
    IPWORKS_UDPPORT_METHOD_CONFIG = 2,     // one "Name=Value" text: ShareLocalPort (true/false)
    IPWORKS_UDPPORT_METHOD_DO_EVENTS = 3,  // raises DataIn for every datagram waiting, without
                                           // waiting for more (at most 4096 per call)
    IPWORKS_UDPPORT_METHOD_SEND = 5,       // one byte parameter with its length: sends it like 3
};

// Events, raised on the thread that runs the DoEvents method.
enum IPWorksUDPPortEvent {
    IPWORKS_UDPPORT_EVENT_DATA_IN = 1,
    IPWORKS_UDPPORT_EVENT_ERROR = 2,
    IPWORKS_UDPPORT_EVENT_READY_TO_SEND = 3,  // not raised by this component
};

// Results of the UDP port besides the shared ones.
enum IPWorksUDPPortResult {
    IPWORKS_UDPPORT_ERR_NOT_ACTIVE = 123,      // sending needs an active port
    IPWORKS_UDPPORT_ERR_NO_REMOTE_PORT = 125,  // sending needs a remote port
};

typedef struct {
    const unsigned char* datagram;
    const char* sourceAddress;  // dotted IPv4 text of the sender
    int sourcePort;
    int datagramLength;
    int reserved;
} IPWorksUDPPortDataInEvent;

typedef IPWorksErrorEvent IPWorksUDPPortErrorEvent;

// Calls. Each returns a result code (IPWorksResult) unless said otherwise.
IPWorksUDPPort* IPWorks_UDPPort_Create(IPWorksEventSink sink, void* context);
int IPWorks_UDPPort_Destroy(IPWorksUDPPort* component);
int IPWorks_UDPPort_Set(IPWorksUDPPort* component, int property, int index, const void* value, int length);
void* IPWorks_UDPPort_Get(IPWorksUDPPort* component, int property, int index, int* length, int64_t* value64);
int IPWorks_UDPPort_Do(IPWorksUDPPort* component, int method, int paramCount, void* params[], int paramLengths[]);
const char* IPWorks_UDPPort_GetLastError(IPWorksUDPPort* component);
int IPWorks_UDPPort_GetLastErrorCode(IPWorksUDPPort* component);
