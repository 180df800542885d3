// Implements the glyph maps: names to codes and back, compatibility equivalents, and the reverse
// byte tables. The maps are built at start-up and freed by the last stop; between those they
// are only read, so every thread may use them without a lock.

#include "GGlyphMaps.h"

#include <atomic>

#include "GBuffer.h"
#include "GGlyphTables.h"
#include "GHashTable.h"
#include "GTable.h"
#include "GUnicodeEncoding.h"

namespace {

// A code is in at most one of the two code maps; names borrow the built-in table's texts.
struct GlyphMaps {
    GHashTable<GBuffer, uint16_t> codeOfName;
    GHashTable<uint16_t, GBuffer> onlyName;
    GHashTable<uint16_t, GTable<GBuffer>> severalNames;
    GHashTable<uint16_t, uint16_t> compatibility;
};

// Written only by start-up and the last stop; read by every thread in between.
std::atomic<GlyphMaps*> gMaps{nullptr};

const GlyphMaps* Maps() {
    return gMaps.load(std::memory_order_acquire);
}

// "a" followed by the decimal text of a number ("a1", "a191"; not "a01", not "aring").
bool IsNumberName(const GBuffer& name) {
    const int n = name.GetLength();
    const char* s = name.GetBytes();
    if (n < 2 || s[0] != 'a' || (s[1] == '0' && n > 2))
        return false;
    for (int i = 1; i < n; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// A name goes first when it is a better name than the current first one: not a number name
// where the first is one, else shorter; otherwise it goes last.
void PlaceName(GTable<GBuffer>& names, const GBuffer& name) {
    if (names.IsEmpty()) {
        names.Append(name);
        return;
    }
    const bool firstIsNumber = IsNumberName(names[0]);
    const bool newIsNumber = IsNumberName(name);
    const bool better = (firstIsNumber && !newIsNumber) ||
                        (firstIsNumber == newIsNumber && name.GetLength() < names[0].GetLength());
    if (better)
        names.Insert(0, name);
    else
        names.Append(name);
}

void AddGlyph(GlyphMaps& maps, uint16_t code, const GBuffer& name) {
    maps.codeOfName.Set(name, code);
    if (const GBuffer* only = maps.onlyName.Find(code)) {
        GTable<GBuffer> names;
        names.Append(*only);
        PlaceName(names, name);
        maps.severalNames.Set(code, names);
        maps.onlyName.Remove(code);
    } else if (GTable<GBuffer>* names = maps.severalNames.Find(code)) {
        PlaceName(*names, name);
    } else {
        maps.onlyName.Set(code, name);
    }
}

// Byte codes of the UTF-16 values 1..255 (0 = none); a value reachable from several codes
// takes the lowest one.
struct ReverseTable {
    uint8_t byteOf[256] = {};
    ReverseTable(const uint16_t (&values)[256], bool skipWinAnsiGap) {
        for (int code = 0; code < 256; ++code) {
            if (skipWinAnsiGap && code >= 127 && code <= 159)
                continue;
            const uint16_t value = values[code];
            if (value >= 1 && value <= 255 && byteOf[value] == 0)
                byteOf[value] = uint8_t(code);
        }
    }
};

struct ByteTarget {
    const uint16_t* values;
    ReverseTable reverse;
};

const ByteTarget& TargetOf(GByteTarget target) {
    // Built once, on first use, from constant tables.
    static const ByteTarget targets[] = {
        {kMacRomanValues, ReverseTable(kMacRomanValues, false)},
        {kWinAnsiValues, ReverseTable(kWinAnsiValues, true)},
        {kPDFDocValues, ReverseTable(kPDFDocValues, false)},
    };
    return targets[int(target)];
}

constexpr uint16_t kBullet = 0x2022;
constexpr uint8_t kWinAnsiBullet = 0x95;

}  // namespace

void GBuildGlyphMaps() {
    GFreeGlyphMaps();
    auto* maps = new GlyphMaps;
    for (int i = 0; i < kCompatibilityPairCount; ++i)
        maps->compatibility.Set(kCompatibilityPairs[i].character, kCompatibilityPairs[i].equivalent);
    GBuffer name;
    for (int i = 0; kGlyphTable[i].name != nullptr; ++i) {
        name.SetBorrowed(kGlyphTable[i].name);
        AddGlyph(*maps, kGlyphTable[i].code, name);
    }
    gMaps.store(maps, std::memory_order_release);
}

void GFreeGlyphMaps() {
    delete gMaps.exchange(nullptr, std::memory_order_acq_rel);
}

bool GFindGlyphCode(const GBuffer& name, uint16_t& code) {
    const GlyphMaps* maps = Maps();
    const uint16_t* found = maps != nullptr ? maps->codeOfName.Find(name) : nullptr;
    if (found != nullptr)
        code = *found;
    return found != nullptr;
}

void GAppendGlyphNames(uint16_t code, GTable<GBuffer>& names) {
    const GlyphMaps* maps = Maps();
    if (maps == nullptr)
        return;
    if (const GBuffer* only = maps->onlyName.Find(code))
        names.Append(*only);
    else if (const GTable<GBuffer>* several = maps->severalNames.Find(code))
        names.Append(several->begin(), several->Count());
}

bool GFindGlyphName(uint16_t code, GBuffer& name) {
    const GlyphMaps* maps = Maps();
    if (maps == nullptr)
        return false;
    const GBuffer* found = maps->onlyName.Find(code);
    if (found == nullptr) {
        const GTable<GBuffer>* several = maps->severalNames.Find(code);
        found = several != nullptr && !several->IsEmpty() ? &(*several)[0] : nullptr;
    }
    if (found != nullptr)
        name = *found;
    return found != nullptr;
}

bool GFindCompatibilityChar(uint16_t code, uint16_t& equivalent) {
    const GlyphMaps* maps = Maps();
    const uint16_t* found = maps != nullptr ? maps->compatibility.Find(code) : nullptr;
    if (found != nullptr)
        equivalent = *found;
    return found != nullptr;
}

uint8_t GByteOfUnit(GByteTarget target, uint16_t unit) {
    const ByteTarget& t = TargetOf(target);
    if (unit <= 255)
        return t.reverse.byteOf[unit];
    if (target == GByteTarget::WinAnsi && unit == kBullet)
        return kWinAnsiBullet;
    for (int code = 1; code < 256; ++code)
        if (t.values[code] == unit)
            return uint8_t(code);
    return 0;
}
