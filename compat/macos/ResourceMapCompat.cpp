// Implements the reading of a resource fork's map. Every offset, length and count is checked
// against the fork, and reference lists must not overlap, so a damaged fork is refused rather than
// read out of bounds.

#include "ResourceMapCompat.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kForkHeaderSize = 16;
constexpr size_t kMapHeaderSize = 28;  // header copy, next map, file number, attributes, list offsets
constexpr size_t kTypeListOffsetAt = 24;
constexpr size_t kNameListOffsetAt = 26;
constexpr size_t kTypeEntrySize = 8;
constexpr size_t kReferenceSize = 12;
constexpr uint16_t kNoName = 0xFFFF;

// A region of the fork; a read that would go outside it fails instead.
class Region {
public:
    Region() = default;
    Region(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    size_t Size() const { return size_; }
    size_t Start(const uint8_t* fork) const { return size_t(bytes_ - fork); }

    bool Part(size_t offset, size_t length, Region& part) const
    {
        if (offset > size_ || length > size_ - offset)
            return false;
        part = Region(bytes_ + offset, length);
        return true;
    }

    // A big-endian number of `width` bytes at `offset`.
    bool Number(size_t offset, size_t width, uint32_t& value) const
    {
        if (offset > size_ || width > size_ - offset)
            return false;
        value = 0;
        for (size_t i = 0; i < width; ++i)
            value = value << 8 | bytes_[offset + i];
        return true;
    }

private:
    const uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
};

struct TypeEntry {
    uint32_t type;
    size_t referenceCount;
    size_t referencesAt;  // from the start of the type list
};

// A name in the name list: its length byte and its bytes must lie in the map.
bool NameFits(const Region& map, uint32_t nameList, uint32_t nameOffset)
{
    uint32_t length = 0;
    Region name;
    return map.Number(size_t(nameList) + nameOffset, 1, length) &&
           map.Part(size_t(nameList) + nameOffset + 1, length, name);
}

// One reference: its name (when it has one) and its data must lie inside the map and the data.
bool ReadReference(const uint8_t* fork, const Region& map, uint32_t nameList, const Region& data, const Region& refs,
                   size_t index, uint32_t type, ResourceMapCompatEntry& entry)
{
    const size_t at = index * kReferenceSize;
    uint32_t id = 0;
    uint32_t nameOffset = 0;
    uint32_t dataOffset = 0;
    uint32_t length = 0;
    Region bytes;
    if (!refs.Number(at, 2, id) || !refs.Number(at + 2, 2, nameOffset) || !refs.Number(at + 5, 3, dataOffset))
        return false;
    if (nameOffset != kNoName && !NameFits(map, nameList, nameOffset))
        return false;
    if (!data.Number(dataOffset, 4, length) || !data.Part(size_t(dataOffset) + 4, length, bytes))
        return false;
    entry = {type, int16_t(uint16_t(id)), bytes.Start(fork), bytes.Size()};
    return true;
}

bool ReadTypeList(const Region& typeList, std::vector<TypeEntry>& types)
{
    uint32_t countMinusOne = 0;
    if (!typeList.Number(0, 2, countMinusOne))
        return false;
    const size_t count = (countMinusOne + 1) & 0xFFFF;  // 0xFFFF stands for no types
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 2 + i * kTypeEntrySize;
        uint32_t type = 0;
        uint32_t referencesMinusOne = 0;
        uint32_t referencesAt = 0;
        if (!typeList.Number(at, 4, type) || !typeList.Number(at + 4, 2, referencesMinusOne) ||
            !typeList.Number(at + 6, 2, referencesAt))
            return false;
        types.push_back({type, size_t(referencesMinusOne) + 1, referencesAt});
    }
    return true;
}

// Reference lists lie behind the type entries and apart from each other; lists that overlap or
// point back into the type list would make the map name one reference many times.
bool ReferenceListsApart(const std::vector<TypeEntry>& types)
{
    std::vector<std::pair<size_t, size_t>> spans;
    for (const TypeEntry& type : types)
        spans.push_back({type.referencesAt, type.referencesAt + type.referenceCount * kReferenceSize});
    std::sort(spans.begin(), spans.end());
    size_t end = 2 + types.size() * kTypeEntrySize;
    for (const auto& span : spans) {
        if (span.first < end)
            return false;
        end = span.second;
    }
    return true;
}

bool ReadMap(const uint8_t* fork, size_t size, std::vector<ResourceMapCompatEntry>& entries)
{
    const Region whole(fork, size);
    uint32_t dataAt = 0;
    uint32_t mapAt = 0;
    uint32_t dataLength = 0;
    uint32_t mapLength = 0;
    if (size < kForkHeaderSize || !whole.Number(0, 4, dataAt) || !whole.Number(4, 4, mapAt) ||
        !whole.Number(8, 4, dataLength) || !whole.Number(12, 4, mapLength))
        return false;
    Region data;
    Region map;
    if (!whole.Part(dataAt, dataLength, data) || !whole.Part(mapAt, mapLength, map) || map.Size() < kMapHeaderSize)
        return false;
    uint32_t typeListAt = 0;
    uint32_t nameList = 0;
    Region typeList;
    std::vector<TypeEntry> types;
    if (!map.Number(kTypeListOffsetAt, 2, typeListAt) || !map.Number(kNameListOffsetAt, 2, nameList) ||
        !map.Part(typeListAt, map.Size() - std::min<size_t>(typeListAt, map.Size()), typeList) ||
        !ReadTypeList(typeList, types) || !ReferenceListsApart(types))
        return false;
    for (const TypeEntry& type : types) {
        Region refs;
        if (!typeList.Part(type.referencesAt, type.referenceCount * kReferenceSize, refs))
            return false;
        for (size_t i = 0; i < type.referenceCount; ++i) {
            ResourceMapCompatEntry entry{};
            if (!ReadReference(fork, map, nameList, data, refs, i, type.type, entry))
                return false;
            entries.push_back(entry);
        }
    }
    return true;
}

}  // namespace

OSErr ResourceMapCompatRead(const uint8_t* fork, size_t size, std::vector<ResourceMapCompatEntry>& entries)
{
    entries.clear();
    if (fork == nullptr || !ReadMap(fork, size, entries)) {
        entries.clear();
        return mapReadErr;
    }
    return 0;
}
