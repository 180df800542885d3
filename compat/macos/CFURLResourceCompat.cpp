// Implements the creation and content-modification date properties of file URLs through the
// catalogue information. Failures come back as errors of the OSStatus domain.

#include "CFURLResourceCompat.h"

#include <cmath>

#include "FileItemsCompat.h"

namespace {

constexpr double kSeconds1904To2001 = 3061152000.0;

// The catalogue field of a date key; 0 for a key this layer does not know.
FSCatalogInfoBitmap FieldOfKey(CFStringRef key)
{
    if (CFEqual(key, kCFURLCreationDateKey))
        return kFSCatInfoCreateDate;
    if (CFEqual(key, kCFURLContentModificationDateKey))
        return kFSCatInfoContentMod;
    return 0;
}

bool Fail(OSErr code, CFErrorRef* error)
{
    if (error != nullptr)
        *error = CFErrorCreate(kCFAllocatorDefault, kCFErrorDomainOSStatus, code, nullptr);
    return false;
}

CFAbsoluteTime TimeOf(const UTCDateTime& date)
{
    const double since1904 = double((uint64_t(date.highSeconds) << 32) | date.lowSeconds);
    return since1904 - kSeconds1904To2001 + double(date.fraction) / 65536.0;
}

bool DateOf(CFAbsoluteTime time, UTCDateTime& date)
{
    const double since1904 = time + kSeconds1904To2001;
    if (!(since1904 >= 0) || since1904 >= double(uint64_t(1) << 48))
        return false;
    const double whole = std::floor(since1904);
    const uint64_t seconds = uint64_t(whole);
    date.highSeconds = uint16_t(seconds >> 32);
    date.lowSeconds = uint32_t(seconds);
    date.fraction = uint16_t((since1904 - whole) * 65536.0);
    return true;
}

}  // namespace

const CFStringRef kCFURLCreationDateKey = CFCompatMakeConstantUnits(u"NSURLCreationDateKey");
const CFStringRef kCFURLContentModificationDateKey = CFCompatMakeConstantUnits(u"NSURLContentModificationDateKey");

bool CFURLCopyResourcePropertyForKey(CFURLRef url, CFStringRef key, void* propertyValue, CFErrorRef* error)
{
    const FSCatalogInfoBitmap field = FieldOfKey(key);
    if (url == nullptr || propertyValue == nullptr || field == 0)
        return Fail(paramErr, error);
    FSRef ref;
    if (OSErr code = FSCompatMakeRef(url->path, &ref))
        return Fail(code, error);
    FSCatalogInfo info;
    if (OSErr code = FSGetCatalogInfo(&ref, field, &info, nullptr, nullptr, nullptr))
        return Fail(code, error);
    const UTCDateTime& date = field == kFSCatInfoCreateDate ? info.createDate : info.contentModDate;
    *static_cast<CFDateRef*>(propertyValue) = CFDateCreate(kCFAllocatorDefault, TimeOf(date));
    return true;
}

bool CFURLSetResourcePropertyForKey(CFURLRef url, CFStringRef key, CFTypeRef propertyValue, CFErrorRef* error)
{
    const FSCatalogInfoBitmap field = FieldOfKey(key);
    const auto* value = dynamic_cast<const CFDateObject*>(propertyValue);
    if (url == nullptr || value == nullptr || field == 0)
        return Fail(paramErr, error);
    FSCatalogInfo info;
    UTCDateTime& date = field == kFSCatInfoCreateDate ? info.createDate : info.contentModDate;
    if (!DateOf(value->time, date))
        return Fail(paramErr, error);
    FSRef ref;
    if (OSErr code = FSCompatMakeRef(url->path, &ref))
        return Fail(code, error);
    if (OSErr code = FSSetCatalogInfo(&ref, field, &info))
        return Fail(code, error);
    return true;
}
