// Implements the LDAP component class: creation of the component and the event sink that routes
// each event to its handler.
#include "LDAP.h"

namespace {

const GNKitCalls<IPWorksLDAP> kCalls = {
    &IPWorks_LDAP_Create, &IPWorks_LDAP_Destroy, &IPWorks_LDAP_Set,          &IPWorks_LDAP_Get,
    &IPWorks_LDAP_Do,     &IPWorks_LDAP_GetLastError, &IPWorks_LDAP_GetLastErrorCode,
};

using Handler = int (*)(LDAP& component, void* params);

template <class Record, int (LDAP::*Fire)(Record&)>
int Call(LDAP& component, void* params)
{
    return (component.*Fire)(*static_cast<Record*>(params));
}

struct EventRoute {
    int id;
    Handler handler;
};

const EventRoute kEventRoutes[] = {
    {IPWORKS_LDAP_EVENT_CONNECTED, &Call<IPWorksLDAPConnectedEvent, &LDAP::EventHandler1>},
    {IPWORKS_LDAP_EVENT_CONNECTION_STATUS, &Call<IPWorksLDAPConnectionStatusEvent, &LDAP::EventHandler2>},
    {IPWORKS_LDAP_EVENT_ERROR, &Call<IPWorksLDAPErrorEvent, &LDAP::EventHandler4>},
    {IPWORKS_LDAP_EVENT_RESULT, &Call<IPWorksLDAPResultEvent, &LDAP::EventHandler7>},
    {IPWORKS_LDAP_EVENT_SEARCH_COMPLETE, &Call<IPWorksLDAPResultEvent, &LDAP::EventHandler8>},
    {IPWORKS_LDAP_EVENT_SEARCH_RESULT, &Call<IPWorksLDAPSearchResultEvent, &LDAP::FireSearchResult>},
};

}  // namespace

LDAP::LDAP() : GNKitObject<IPWorksLDAP>(kCalls, &LDAP::EventSink, this) {}

int LDAP::EventSink(void* context, int eventId, void* params)
{
    LDAP& component = *static_cast<LDAP*>(context);
    if (eventId > IPWORKS_EXTRA_EVENT_BASE)
        return component.FireExtraEvent(eventId - IPWORKS_EXTRA_EVENT_BASE, params);
    for (const EventRoute& route : kEventRoutes) {
        if (route.id == eventId)
            return params ? route.handler(component, params) : 0;
    }
    return 0;
}

int LDAP::EventHandler1(IPWorksLDAPConnectedEvent&) { return 0; }
int LDAP::EventHandler2(IPWorksLDAPConnectionStatusEvent&) { return 0; }
int LDAP::EventHandler4(IPWorksLDAPErrorEvent&) { return 0; }
int LDAP::EventHandler7(IPWorksLDAPResultEvent&) { return 0; }
int LDAP::EventHandler8(IPWorksLDAPResultEvent&) { return 0; }
int LDAP::FireSearchResult(IPWorksLDAPSearchResultEvent&) { return 0; }
int LDAP::FireExtraEvent(int, void*) { return 0; }
