#include "LaunchServicesCompat.h"

OSStatus LSCopyKindStringForTypeInfo(OSType, OSType, CFStringRef, CFStringRef* outKindString)
{
    if (outKindString != nullptr)
        *outKindString = nullptr;
    return kLSApplicationNotFoundErr;
}
