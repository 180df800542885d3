#include "PMacPathNameImpBase.h"

// The file layer's translation of platform result codes into the library's exceptions. Kept
// apart from PMacPathNameImpBase.cpp so that only programs that throw for a missing item link it.
void PMacThrowIfError(int32_t code);

FSRef* PMacPathNameImpBase::GetFileRef() const
{
    int16_t result = 0;
    FSRef* ref = TryGetFileRef(result);
    PMacThrowIfError(result);
    return ref;
}
