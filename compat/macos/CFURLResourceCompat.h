#pragma once

#include "CFDateCompat.h"
#include "CFErrorCompat.h"
#include "CFURLCompat.h"

// Resource properties of a file URL: the item's creation and content-modification dates. The URL
// names the item itself (a link is not followed).

extern const CFStringRef kCFURLCreationDateKey;
extern const CFStringRef kCFURLContentModificationDateKey;

// *propertyValue gets a CFDateRef the caller releases. On failure, false and (when error is not
// null) an error of the OSStatus domain with the File Manager's result code.
bool CFURLCopyResourcePropertyForKey(CFURLRef url, CFStringRef key, void* propertyValue, CFErrorRef* error);
// Sets a date property: the creation date in whole seconds (metadata record), the modification
// date in the kernel's record.
bool CFURLSetResourcePropertyForKey(CFURLRef url, CFStringRef key, CFTypeRef propertyValue, CFErrorRef* error);
