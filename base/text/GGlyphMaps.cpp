// Implements the glyph maps: names to codes and back, compatibility equivalents, and the reverse
// byte tables. The maps are built at start-up and freed by the last stop; between those they
// are only read, so every thread may use them without a lock.

#include "GGlyphMaps.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>

#include "base/core/GBuffer.h"
#include "GGlyphTables.h"
#include "base/core/GHashTable.h"
#include "base/core/GTable.h"
#include "GUnicodeEncoding.h"

namespace {

// A code is in at most one of the two code maps; names borrow the built-in table's texts.
// Each map is sized once from the table's counts, so building them never regrows one. Names are
// turned into codes by searching the built-in table itself (see FindCodeOfName).
struct GlyphMaps {
    GHashTable<uint16_t, GBuffer> onlyName{kGlyphTableCount};
    GHashTable<uint16_t, GTable<GBuffer>> severalNames{kGlyphTableCount / 4};
    GHashTable<uint16_t, uint16_t> compatibility{kCompatibilityPairCount};
};

GlyphMaps* NewGlyphMaps();

// Start-up only allows the maps; the first lookup builds them, so a start that never looks up a
// glyph name does not pay for them. Allowing, building and freeing hold the mutex; lookups read
// the built maps without it.
std::mutex gMapsMutex;
std::atomic<bool> gMapsAllowed{false};
std::atomic<GlyphMaps*> gMaps{nullptr};

const GlyphMaps* Maps()
{
    if (const GlyphMaps* maps = gMaps.load(std::memory_order_acquire))
        return maps;
    std::lock_guard<std::mutex> hold(gMapsMutex);
    GlyphMaps* maps = gMaps.load(std::memory_order_relaxed);
    if (maps == nullptr && gMapsAllowed.load(std::memory_order_relaxed)) {
        maps = NewGlyphMaps();
        gMaps.store(maps, std::memory_order_release);
    }
    return maps;
}

// Byte order of a table name against a name that may hold any bytes.
int CompareName(const char* tableName, const GBuffer& name)
{
    const size_t tableLength = std::strlen(tableName);
    const size_t length = size_t(name.GetLength());
    // An empty buffer may have no storage at all.
    const int order = length == 0 ? 0 : std::memcmp(tableName, name.GetBytes(), std::min(tableLength, length));
    if (order != 0)
        return order;
    return tableLength < length ? -1 : (tableLength > length ? 1 : 0);
}

// Searches `count` table positions ordered by name (the i-th is positionOf(i)) by halving; the
// table position of the name, -1 when it is absent.
template <class PositionOf>
int SearchByName(const GBuffer& name, int count, PositionOf positionOf)
{
    int first = 0;
    int last = count;
    while (first < last) {
        const int middle = first + (last - first) / 2;
        const int order = CompareName(kGlyphTable[positionOf(middle)].name, name);
        if (order == 0)
            return positionOf(middle);
        if (order < 0)
            first = middle + 1;
        else
            last = middle;
    }
    return -1;
}

constexpr int kDingbatPairCount = kGlyphTableCount - kGlyphListCount;

// The dingbat part, in the font's code order, gets a sorted index of its own once per process.
struct DingbatIndex {
    uint16_t positions[kDingbatPairCount];
    DingbatIndex()
    {
        for (int i = 0; i < kDingbatPairCount; ++i)
            positions[i] = uint16_t(kGlyphListCount + i);
        std::sort(std::begin(positions), std::end(positions),
                  [](uint16_t a, uint16_t b) { return std::strcmp(kGlyphTable[a].name, kGlyphTable[b].name) < 0; });
    }
};

// Names are unique in the table, so a hit is the name's only code. The glyph list's part of the
// table is already in byte order of the name. Searching the constant table needs no map, which
// keeps the encodings' set-up at library start from building the maps.
int FindCodeOfName(const GBuffer& name)
{
    const int found = SearchByName(name, kGlyphListCount, [](int i) { return i; });
    if (found >= 0)
        return found;
    static const DingbatIndex dingbats;
    return SearchByName(name, kDingbatPairCount, [](int i) { return int(dingbats.positions[i]); });
}

// "a" followed by the decimal text of a number ("a1", "a191"; not "a01", not "aring").
bool IsNumberName(const GBuffer& name)
{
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
void PlaceName(GTable<GBuffer>& names, const GBuffer& name)
{
    if (names.IsEmpty()) {
        names.Append(name);
        return;
    }
    const bool firstIsNumber = IsNumberName(names[0]);
    const bool newIsNumber = IsNumberName(name);
    const bool better =
        (firstIsNumber && !newIsNumber) || (firstIsNumber == newIsNumber && name.GetLength() < names[0].GetLength());
    if (better)
        names.Insert(0, name);
    else
        names.Append(name);
}

void AddGlyph(GlyphMaps& maps, uint16_t code, const GBuffer& name)
{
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
    ReverseTable(const uint16_t (&values)[256], bool skipWinAnsiGap)
    {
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

const ByteTarget& TargetOf(GByteTarget target)
{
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

namespace {

GlyphMaps* NewGlyphMaps()
{
    auto* maps = new GlyphMaps;
    for (int i = 0; i < kCompatibilityPairCount; ++i)
        maps->compatibility.Set(kCompatibilityPairs[i].character, kCompatibilityPairs[i].equivalent);
    GBuffer name;
    for (int i = 0; kGlyphTable[i].name != nullptr; ++i) {
        name.SetBorrowed(kGlyphTable[i].name);
        AddGlyph(*maps, kGlyphTable[i].code, name);
    }
    return maps;
}

}  // namespace

void GBuildGlyphMaps()
{
    std::lock_guard<std::mutex> hold(gMapsMutex);
    delete gMaps.exchange(nullptr, std::memory_order_acq_rel);
    gMapsAllowed.store(true, std::memory_order_release);
}

void GFreeGlyphMaps()
{
    std::lock_guard<std::mutex> hold(gMapsMutex);
    gMapsAllowed.store(false, std::memory_order_release);
    delete gMaps.exchange(nullptr, std::memory_order_acq_rel);
}

bool GFindGlyphCode(const GBuffer& name, uint16_t& code)
{
    const int found = gMapsAllowed.load(std::memory_order_acquire) ? FindCodeOfName(name) : -1;
    if (found >= 0)
        code = kGlyphTable[found].code;
    return found >= 0;
}

void GAppendGlyphNames(uint16_t code, GTable<GBuffer>& names)
{
    const GlyphMaps* maps = Maps();
    if (maps == nullptr)
        return;
    if (const GBuffer* only = maps->onlyName.Find(code))
        names.Append(*only);
    else if (const GTable<GBuffer>* several = maps->severalNames.Find(code))
        names.Append(several->begin(), several->Count());
}

bool GFindGlyphName(uint16_t code, GBuffer& name)
{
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

bool GFindCompatibilityChar(uint16_t code, uint16_t& equivalent)
{
    const GlyphMaps* maps = Maps();
    const uint16_t* found = maps != nullptr ? maps->compatibility.Find(code) : nullptr;
    if (found != nullptr)
        equivalent = *found;
    return found != nullptr;
}

uint8_t GByteOfUnit(GByteTarget target, uint16_t unit)
{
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
