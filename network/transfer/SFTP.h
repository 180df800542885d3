#pragma once

#include "network/core/internal/GNKitObject.h"
#include "compat/ipworks/IPWorksSFTP.h"

// The network components' SFTP class: one component object with one virtual handler per event the
// program may override (each does nothing and returns 0 by default) and typed property access.
class SFTP : public GNKitObject<IPWorksSFTP> {
public:
    SFTP();  // throws GNException kGNErrInternal when the component cannot be made

    // Event handlers in the order of the event ids; the records' out fields are written in place.
    virtual int FireDirList(IPWorksSFTPDirListEvent& event);
    virtual int FireAuthenticationPrompt(IPWorksSFTPAuthenticationPromptEvent& event);
    virtual int FireSSHServerAuthentication(IPWorksSFTPServerAuthenticationEvent& event);
    virtual int FireTransfer(IPWorksSFTPTransferEvent& event);
    // Events with ids above 10000, with the id less 10000.
    virtual int FireExtraEvent(int id, void* params);

    int DoLogOn(const char* host, int port);

    static int EventSink(void* context, int eventId, void* params);
};
