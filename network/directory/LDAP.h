#pragma once

#include "network/core/internal/GNKitObject.h"
#include "compat/ipworks/IPWorksLDAP.h"

// The network components' LDAP class: one component object with one virtual handler per event
// (each does nothing and returns 0 by default) and typed property access.
class LDAP : public GNKitObject<IPWorksLDAP> {
public:
    LDAP();  // throws GNException kGNErrInternal when the component cannot be made

    // Event handlers by event id; the records' out fields are written in place.
    virtual int EventHandler1(IPWorksLDAPConnectedEvent& event);
    virtual int EventHandler2(IPWorksLDAPConnectionStatusEvent& event);
    virtual int EventHandler4(IPWorksLDAPErrorEvent& event);
    virtual int EventHandler7(IPWorksLDAPResultEvent& event);
    virtual int EventHandler8(IPWorksLDAPResultEvent& event);
    virtual int FireSearchResult(IPWorksLDAPSearchResultEvent& event);
    // Events with ids above 10000, with the id less 10000.
    virtual int FireExtraEvent(int id, void* params);

    // The event sink handed to the component: calls the handler of the event's id.
    static int EventSink(void* context, int eventId, void* params);
};
