// Implements the alias-record calls as stubs: no resource file opens and no alias record is ever
// found, because symbolic links stand in for aliases here.

#include "ResourcesCompat.h"

ResFileRefNum FSOpenResFile(const FSRef*, int8_t)
{
    return kResFileNotOpened;
}

OSErr ResError()
{
    return resFNotFound;
}

Handle Get1Resource(ResType, int16_t)
{
    return nullptr;
}

void CloseResFile(ResFileRefNum)
{
}

OSStatus FSCopyAliasInfo(AliasHandle, HFSUniStr255*, HFSUniStr255*, CFStringRef* pathString, FSAliasInfoBitmap*,
                         FSAliasInfo*)
{
    if (pathString != nullptr)
        *pathString = nullptr;
    return paramErr;
}
