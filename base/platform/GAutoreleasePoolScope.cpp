// Implements the autorelease pool scope: the pool is made when the scope opens and drained when
// it closes.

#include "GAutoreleasePoolScope.h"

#include "compat/macos/AutoreleasePoolCompat.h"

GAutoreleasePoolScope::GAutoreleasePoolScope() : pool_(NSAutoreleasePoolCreate())
{
}

GAutoreleasePoolScope::~GAutoreleasePoolScope()
{
    NSAutoreleasePoolDrain(pool_);
}
