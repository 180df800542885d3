#include "GAutoreleasePoolScope.h"

#include "AutoreleasePoolCompat.h"

GAutoreleasePoolScope::GAutoreleasePoolScope() : pool_(NSAutoreleasePoolCreate())
{
}

GAutoreleasePoolScope::~GAutoreleasePoolScope()
{
    NSAutoreleasePoolDrain(pool_);
}
