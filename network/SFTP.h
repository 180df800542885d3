#pragma once

#include <cstdint>

#include "IPWorksSFTP.h"

// The network components' SFTP class: one component object with one virtual handler per event the
// program may override (each does nothing and returns 0 by default) and typed property access.
class SFTP {
public:
    SFTP();  // throws GNException 10111001 when the component cannot be made
    SFTP(const SFTP&) = delete;
    SFTP& operator=(const SFTP&) = delete;
    virtual ~SFTP();

    // Event handlers in the order of the event ids; the records' out fields are written in place.
    virtual int FireDirList(IPWorksSFTPDirListEvent& event);
    virtual int FireAuthenticationPrompt(IPWorksSFTPAuthenticationPromptEvent& event);
    virtual int FireSSHServerAuthentication(IPWorksSFTPServerAuthenticationEvent& event);
    virtual int FireTransfer(IPWorksSFTPTransferEvent& event);
    // Events with ids above 10000, with the id less 10000.
    virtual int FireExtraEvent(int id, void* params);

    int SetInt(int property, int value);
    int SetInt64(int property, int64_t value);  // passed by address
    int SetText(int property, const char* text);  // zero-terminated UTF-8; null for none
    int SetBytes(int property, const void* bytes, int length);
    int GetInt(int property);
    int64_t GetInt64(int property);
    const char* GetText(int property);  // valid until the next call; never null
    // The result of the last property read: 0, or the code of the failure.
    int GetLastErrorCode();
    int Do(int method, const char* parameter);  // one zero-terminated parameter, or none for null
    int DoLogOn(const char* host, int port);

    static int EventSink(void* context, int eventId, void* params);

private:
    IPWorksSFTP* handle_;
};
