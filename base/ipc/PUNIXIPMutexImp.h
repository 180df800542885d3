#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"

// The POSIX half of the inter-process lock: an 80-byte shared-memory lock object whose owner word
// holds the holder's process id.
class PUNIXIPMutexImp {
public:
    // Creates the lock object or attaches to it; throws GSimpleException kErrIPCUnknownVersion,
    // kErrShmCannotMap, kErrShmCannotResize, kErrMutexCannotCreate or kErrMutexInvalidName (empty name,
    // invalid characters, identifier over 29 characters).
    explicit PUNIXIPMutexImp(const GBuffer& fullName);
    virtual ~PUNIXIPMutexImp();
    PUNIXIPMutexImp(const PUNIXIPMutexImp&) = delete;
    PUNIXIPMutexImp& operator=(const PUNIXIPMutexImp&) = delete;

    void Lock();                       // waits without time-out; takes over from a holder that no longer runs
    void Unlock();                     // clears the owner word, whoever holds it
    void Close(bool bookkeepingHeld);  // detaches; the last handle unlinks the object

    static constexpr int32_t kObjectSize = 80;
    static constexpr int32_t kMagic = 0x4D555458;
    static constexpr int32_t kMaxIdentifierLength = 29;

private:
    struct LockObject;

    void CreateOrAttach(const GBuffer& fullName);
    bool OpenOrCreate();  // true when this handle created the object
    void MapObject();
    void WaitForInitialisation() const;
    bool NameStillRefersToObject() const;
    void Fail(int32_t code);
    static void WaitAndTake(int32_t* word);

    GBuffer identifier_;
    int32_t descriptor_ = -1;
    LockObject* object_ = nullptr;
};
