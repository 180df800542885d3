#pragma once

#include "base/core/GNonCopyable.h"

struct NSAutoreleasePool;

// An autorelease pool for the platform objects made in a block; drained when the block ends.
class GAutoreleasePoolScope : private GNonCopyable {
public:
    GAutoreleasePoolScope();
    ~GAutoreleasePoolScope();

private:
    NSAutoreleasePool* pool_;
};
