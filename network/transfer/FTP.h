#pragma once

#include "network/core/internal/GNKitObject.h"
#include "compat/ipworks/IPWorksFTP.h"

// The network components' FTP class: one component object with one virtual handler per event the
// program may override (each does nothing and returns 0 by default) and typed property access.
class FTP : public GNKitObject<IPWorksFTP> {
public:
    FTP();  // throws GNException kGNErrInternal when the component cannot be made

    virtual int FireDirList(IPWorksFTPDirListEvent& event);
    virtual int FirePITrail(IPWorksFTPPITrailEvent& event);
    virtual int FireTransfer(IPWorksFTPTransferEvent& event);
    // Events with ids above 10000, with the id less 10000.
    virtual int FireExtraEvent(int id, void* params);

    static int EventSink(void* context, int eventId, void* params);
};
