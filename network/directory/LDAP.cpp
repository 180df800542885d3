// Implements the LDAP component class: creation of the component and the event table its sink
// routes by.
#include "network/directory/LDAP.h"

namespace {

const GNKitCalls<IPWorksLDAP> kCalls = {
    &IPWorks_LDAP_Create,       &IPWorks_LDAP_Destroy,          &IPWorks_LDAP_Set, &IPWorks_LDAP_Get, &IPWorks_LDAP_Do,
    &IPWorks_LDAP_GetLastError, &IPWorks_LDAP_GetLastErrorCode,
};

const GNKitEventRoute<LDAP> kEventRoutes[] = {
    {IPWORKS_LDAP_EVENT_CONNECTED, &GNKitCall<&LDAP::EventHandler1>},
    {IPWORKS_LDAP_EVENT_CONNECTION_STATUS, &GNKitCall<&LDAP::EventHandler2>},
    {IPWORKS_LDAP_EVENT_ERROR, &GNKitCall<&LDAP::EventHandler4>},
    {IPWORKS_LDAP_EVENT_RESULT, &GNKitCall<&LDAP::EventHandler7>},
    {IPWORKS_LDAP_EVENT_SEARCH_COMPLETE, &GNKitCall<&LDAP::EventHandler8>},
    {IPWORKS_LDAP_EVENT_SEARCH_RESULT, &GNKitCall<&LDAP::FireSearchResult>},
};

}  // namespace

LDAP::LDAP() : GNKitObject<IPWorksLDAP>(kCalls, &LDAP::EventSink, this)
{
}

int LDAP::EventSink(void* context, int eventId, void* params)
{
    return GNRouteKitEvent(context, eventId, params, kEventRoutes);
}

int LDAP::EventHandler1(IPWorksLDAPConnectedEvent&)
{
    return 0;
}
int LDAP::EventHandler2(IPWorksLDAPConnectionStatusEvent&)
{
    return 0;
}
int LDAP::EventHandler4(IPWorksLDAPErrorEvent&)
{
    return 0;
}
int LDAP::EventHandler7(IPWorksLDAPResultEvent&)
{
    return 0;
}
int LDAP::EventHandler8(IPWorksLDAPResultEvent&)
{
    return 0;
}
int LDAP::FireSearchResult(IPWorksLDAPSearchResultEvent&)
{
    return 0;
}
int LDAP::FireExtraEvent(int, void*)
{
    return 0;
}
