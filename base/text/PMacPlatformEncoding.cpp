// Implements this platform's system encodings through the platform's strings, its Unicode
// normalisation to form C, and the factory that keeps one encoding per number.

#include "PMacPlatformEncoding.h"

#include <string>

#include "compat/macos/CFStringCompat.h"
#include "GEncodingInternals.h"
#include "base/platform/GPlatformAnswers.h"

namespace {

constexpr char kNamePrefix[] = "MacPlatformEncoding_TextEncoding";
constexpr uint32_t kJapaneseEncodingNumber = kCFStringEncodingMacJapanese;
// Every UTF-16 unit below the first combining mark is already in normalization form C.
constexpr uint16_t kFirstUnitToNormalize = 0x0300;

// Encodes a whole string in two passes (measure, then fill). A character the target cannot hold
// becomes the substitute character (result 2); result 4 when nothing converts.
int CopyOut(CFStringRef string, CFStringEncoding target, GBuffer& out)
{
    out.SetLength(0);
    const CFIndex length = CFStringGetLength(string);
    const CFRange all = CFRangeMake(0, length);
    uint8_t lossByte = 0;
    CFIndex needed = 0;
    CFIndex converted = CFStringGetBytes(string, all, target, lossByte, false, nullptr, 0, &needed);
    if (converted < length) {
        lossByte = uint8_t(GEncoding::GetSubstituteChar());
        converted = CFStringGetBytes(string, all, target, lossByte, false, nullptr, 0, &needed);
    }
    if (converted <= 0 || needed <= 0)
        return kConversionFailed;
    out.SetLength(int32_t(needed));
    CFIndex written = 0;
    converted = CFStringGetBytes(string, all, target, lossByte, false, reinterpret_cast<uint8_t*>(out.GetData()),
                                 needed, &written);
    out.SetLength(int32_t(written));
    if (converted <= 0)
        return kConversionFailed;
    return converted == length && lossByte == 0 ? kConversionOK : kConversionSubstituted;
}

// The platform's normalisation, installed as the normalisation hook.
bool NormalizeThroughPlatform(const char16_t* text, size_t length, std::u16string& nfc)
{
    CFStringRef wrapped = CFStringCreateWithCharactersNoCopy(
        kCFAllocatorDefault, reinterpret_cast<const UniChar*>(text), CFIndex(length), kCFAllocatorNull);
    if (wrapped == nullptr)
        return false;
    CFMutableStringRef copy = CFStringCreateMutableCopy(kCFAllocatorDefault, 0, wrapped);
    CFRelease(wrapped);
    if (copy == nullptr)
        return false;
    CFStringNormalize(copy, kCFStringNormalizationFormC);
    const CFIndex units = CFStringGetLength(copy);
    nfc.resize(size_t(units));
    CFIndex written = 0;
    const CFIndex converted =
        CFStringGetBytes(copy, CFRangeMake(0, units), kCFStringEncodingUnicode, 0, false,
                         reinterpret_cast<uint8_t*>(&nfc[0]), units * CFIndex(sizeof(char16_t)), &written);
    CFRelease(copy);
    return converted == units;
}

bool IsAlreadyNormal(const uint16_t* units, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (units[i] >= kFirstUnitToNormalize)
            return false;
    }
    return true;
}

}  // namespace

PMacPlatformEncoding::PMacPlatformEncoding(int32_t encodingNumber) : number_(encodingNumber)
{
    name_.Assign(kNamePrefix);
    name_.Append(GBuffer(number_));
    GSetNormalizer(NormalizeThroughPlatform);
}

PMacPlatformEncoding::~PMacPlatformEncoding()
{
    GClearNormalizer();
}

int PMacPlatformEncoding::ToUnicode(const GBuffer& in, const GEncoding*, GBuffer& out) const
{
    if (in.IsEmpty()) {
        out.SetLength(0);
        return kConversionOK;
    }
    CFStringRef string = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const uint8_t*>(in.GetBytes()),
                                                 in.GetLength(), CFStringEncoding(number_), false);
    if (string == nullptr) {
        out.SetLength(0);
        return kConversionFailed;
    }
    const int result = CopyOut(string, kCFStringEncodingUnicode, out);
    CFRelease(string);
    return result;
}

int PMacPlatformEncoding::FromUnicode(const GBuffer& utf16, GBuffer& out) const
{
    GBuffer scratch;
    const int32_t count = utf16.GetLength() / 2;
    if (count == 0) {
        out.SetLength(0);
        return kConversionOK;
    }
    CFStringRef string =
        CFStringCreateWithCharactersNoCopy(kCFAllocatorDefault, GUnitsOf(utf16, scratch), count, kCFAllocatorNull);
    if (string == nullptr) {
        out.SetLength(0);
        return kConversionFailed;
    }
    const int result = CopyOut(string, CFStringEncoding(number_), out);
    CFRelease(string);
    return result;
}

const GBuffer& PMacPlatformEncoding::GetName() const
{
    return name_;
}

// Works whether or not the hook is installed: without it the platform is asked directly.
void PMacPlatformEncoding::NormalizeUnicode(GBuffer& utf16) const
{
    const int32_t count = utf16.GetLength() / 2;
    if (count == 0 || utf16.GetLength() % 2 != 0)
        return;
    GBuffer scratch;
    const uint16_t* units = GUnitsOf(utf16, scratch);
    if (IsAlreadyNormal(units, count))
        return;
    GNormalizer normalize = GGetNormalizer();
    if (normalize == nullptr)
        normalize = NormalizeThroughPlatform;
    std::u16string nfc;
    if (normalize(reinterpret_cast<const char16_t*>(units), size_t(count), nfc))
        utf16.Assign(nfc.data(), int32_t(nfc.size() * sizeof(char16_t)));
}

PMacPlatformEncodingFactory::~PMacPlatformEncodingFactory()
{
    if (PMacPlatformEncoding* system = system_.exchange(nullptr))
        system->Release();
    if (PMacPlatformEncoding* japanese = japanese_.exchange(nullptr))
        japanese->Release();
    for (auto& slot : cache_)
        slot.value->Release();
    cache_.Clear();
}

PMacPlatformEncoding* PMacPlatformEncodingFactory::GetEncodingLocked(uint32_t number)
{
    if (PMacPlatformEncoding** cached = cache_.Find(number))
        return *cached;
    auto* encoding = new PMacPlatformEncoding(int32_t(number));
    encoding->AddRef();
    cache_.Set(number, encoding);
    return encoding;
}

PMacPlatformEncoding* PMacPlatformEncodingFactory::GetEncoding(uint32_t number)
{
    GMutexHolder hold(mutex_);
    return GetEncodingLocked(number);
}

// The system is asked every time; the answer's encoding is read without the lock while it stays.
GPlatformEncoding* PMacPlatformEncodingFactory::GetSystemEncoding()
{
    const uint32_t number = CFStringGetSystemEncoding();
    PMacPlatformEncoding* current = system_.load(std::memory_order_acquire);
    if (current != nullptr && uint32_t(current->GetEncodingNumber()) == number)
        return current;
    GMutexHolder hold(mutex_);
    current = system_.load(std::memory_order_acquire);
    if (current != nullptr && systemNumber_ == int32_t(number))
        return current;
    PMacPlatformEncoding* encoding = GetEncodingLocked(number);
    systemNumber_ = int32_t(number);
    encoding->AddRef();
    // The previous one stays alive in the cache, so a reader still holding it is safe.
    if (PMacPlatformEncoding* previous = system_.exchange(encoding, std::memory_order_acq_rel))
        previous->Release();
    return encoding;
}

GPlatformEncoding* PMacPlatformEncodingFactory::GetShiftJISEncoding()
{
    if (PMacPlatformEncoding* japanese = japanese_.load(std::memory_order_acquire))
        return japanese;
    GMutexHolder hold(mutex_);
    if (PMacPlatformEncoding* japanese = japanese_.load(std::memory_order_acquire))
        return japanese;
    PMacPlatformEncoding* encoding = GetEncodingLocked(kJapaneseEncodingNumber);
    encoding->AddRef();
    japanese_.store(encoding, std::memory_order_release);
    return encoding;
}

GPlatformEncodingFactory* GCreatePlatformEncodingFactory()
{
    return new PMacPlatformEncodingFactory;
}
