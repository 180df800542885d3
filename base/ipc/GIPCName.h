// Declares validated names of inter-process objects, the prefixes that tell their kinds apart and
// the table of fixed names.

#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"

class GString;

// The fixed first parts that tell kinds of inter-process objects apart; null for unknown kinds.
enum GIPCNameKind : int32_t {
    kIPCNameDefault = 0,
    kIPCNameMutex = 1,
    kIPCNameSharedData = 2,
    kIPCNameSharedLock = 3,
};
const char* GIPCNamePrefix(int kind);
// The prefix of the kind (none for an unknown kind) followed by name.
GBuffer GIPCPrefixedName(int kind, const GBuffer& name);

// A validated name of an inter-process object: only 0-9, A-Z, a-z and "_", or empty.
class GIPCName {
public:
    GIPCName() = default;
    GIPCName(const char* text);     // throws GSimpleException kErrShmInvalidName on any other byte
    GIPCName(const GBuffer& text);  // likewise
    GIPCName(const GString& text);  // also kErrShmInvalidName for characters outside ASCII

    const GBuffer& GetBuffer() const { return text_; }
    bool IsEmpty() const { return text_.IsEmpty(); }

    // Whether bytes are fit for a name (the empty text is).
    static bool IsValidText(const char* bytes, int32_t count);

private:
    void Validate() const;

    GBuffer text_;
};

// The text of the first name followed by that of the second.
GIPCName operator+(const GIPCName& a, const GIPCName& b);
bool operator==(const GIPCName& a, const GIPCName& b);

// Ids of the fixed name parts.
enum GIPCNameId : uint32_t {
    kIPCNameQueuePrefix = 1,  // "P": first part of a queue name
    kIPCNameGlobal = 2,       // "G"
    kIPCNameM = 3,
    kIPCNameQueueMiddle = 101,  // "MQ"
    kIPCNamePS = 102,
    kIPCNameRegistry = 201,      // "GIPC"
    kIPCNameTestRegistry = 202,  // "GIPCTest"
};

// The process-wide table of fixed name parts, filled by library start-up and emptied at its stop.
namespace GIPCNameTable {

void Initialize();
const GIPCName& Get(uint32_t id);  // the empty name for an unknown id or outside start-up..stop
void Terminate();

}  // namespace GIPCNameTable
