#pragma once

#include <cstdint>

#include "IPWorksFTP.h"

// The network components' FTP class: one component object with one virtual handler per event the
// program may override (each does nothing and returns 0 by default) and typed property access.
class FTP {
public:
    FTP();  // throws GNException 10111001 when the component cannot be made
    FTP(const FTP&) = delete;
    FTP& operator=(const FTP&) = delete;
    virtual ~FTP();

    virtual int FireDirList(IPWorksFTPDirListEvent& event);
    virtual int FirePITrail(IPWorksFTPPITrailEvent& event);
    virtual int FireTransfer(IPWorksFTPTransferEvent& event);
    // Events with ids above 10000, with the id less 10000.
    virtual int FireExtraEvent(int id, void* params);

    int SetInt(int property, int value);
    int SetText(int property, const char* text);  // zero-terminated UTF-8; null for none
    int GetInt(int property);
    int64_t GetInt64(int property);  // -1 when the component gives no value
    const char* GetText(int property);  // valid until the next call; never null
    int Do(int method, const char* parameter);  // one zero-terminated parameter, or none for null
    const char* GetLastError();  // may be null

    static int EventSink(void* context, int eventId, void* params);

private:
    IPWorksFTP* handle_;
};
