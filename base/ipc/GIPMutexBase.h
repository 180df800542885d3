#pragma once

#include "base/core/GBuffer.h"
#include "GIPCName.h"
#include "base/core/GNonCopyable.h"
#include "PUNIXIPMutexImp.h"

// A named lock shared by all processes of the machine; the platform half keeps the lock object.
template <class Imp>
class GIPMutexBase : private GNonCopyable, public Imp {
public:
    // The full name is the prefix of the kind (GIPCNamePrefix) followed by name.
    GIPMutexBase(int prefixKind, const GBuffer& name) : Imp(GIPCPrefixedName(prefixKind, name)) {}
    ~GIPMutexBase() override
    {
        if (locked_)
            Unlock();
    }

    void Lock()
    {
        Imp::Lock();
        locked_ = true;
    }
    void Unlock()
    {
        Imp::Unlock();
        locked_ = false;
    }
    bool IsLocked() const { return locked_; }

private:
    bool locked_ = false;
};

// The lock of this platform.
using GIPMutex = GIPMutexBase<PUNIXIPMutexImp>;
