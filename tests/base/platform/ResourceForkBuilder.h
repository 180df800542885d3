#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform_test {

struct ResourceSpec {
    uint32_t type;
    int16_t id;
    std::string data;
    std::string name;  // empty: none
};

// A resource fork's bytes and where its parts begin, so that tests can damage them.
struct ResourceFork {
    std::string bytes;
    size_t dataAt = 0;
    size_t mapAt = 0;
    size_t typeListAt = 0;    // in the fork
    size_t referencesAt = 0;  // the first reference list, in the fork
};

inline void PutBigEndian(std::string& bytes, size_t at, uint32_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        bytes[at + i] = char(value >> (8 * (width - 1 - i)));
}

inline void AppendBigEndian(std::string& bytes, uint32_t value, size_t width)
{
    bytes.append(width, '\0');
    PutBigEndian(bytes, bytes.size() - width, value, width);
}

// A consistent fork in the classic layout: header, data from byte 256, then the map with its type
// list, one reference list per type (types in order of first appearance) and the names.
inline ResourceFork BuildResourceFork(const std::vector<ResourceSpec>& resources)
{
    constexpr size_t kDataAt = 256;
    std::vector<uint32_t> types;
    for (const ResourceSpec& resource : resources) {
        bool known = false;
        for (uint32_t type : types)
            known = known || type == resource.type;
        if (!known)
            types.push_back(resource.type);
    }
    std::string data;
    std::string names;
    std::string typeList;
    std::string references;
    AppendBigEndian(typeList, uint32_t(types.size() - 1), 2);
    const size_t referencesStart = 2 + types.size() * 8;
    for (uint32_t type : types) {
        size_t count = 0;
        const size_t listAt = referencesStart + references.size();
        for (const ResourceSpec& resource : resources) {
            if (resource.type != type)
                continue;
            ++count;
            AppendBigEndian(references, uint16_t(resource.id), 2);
            AppendBigEndian(references, resource.name.empty() ? 0xFFFF : uint32_t(names.size()), 2);
            AppendBigEndian(references, 0, 1);
            AppendBigEndian(references, uint32_t(data.size()), 3);
            AppendBigEndian(references, 0, 4);
            AppendBigEndian(data, uint32_t(resource.data.size()), 4);
            data += resource.data;
            if (!resource.name.empty())
                names += char(resource.name.size()) + resource.name;
        }
        AppendBigEndian(typeList, type, 4);
        AppendBigEndian(typeList, uint32_t(count - 1), 2);
        AppendBigEndian(typeList, uint32_t(listAt), 2);
    }
    std::string map(28, '\0');
    PutBigEndian(map, 24, 28, 2);
    PutBigEndian(map, 26, uint32_t(28 + typeList.size() + references.size()), 2);
    map += typeList + references + names;

    ResourceFork fork;
    fork.dataAt = kDataAt;
    fork.mapAt = kDataAt + data.size();
    fork.typeListAt = fork.mapAt + 28;
    fork.referencesAt = fork.typeListAt + referencesStart;
    fork.bytes.assign(kDataAt, '\0');
    PutBigEndian(fork.bytes, 0, uint32_t(fork.dataAt), 4);
    PutBigEndian(fork.bytes, 4, uint32_t(fork.mapAt), 4);
    PutBigEndian(fork.bytes, 8, uint32_t(data.size()), 4);
    PutBigEndian(fork.bytes, 12, uint32_t(map.size()), 4);
    fork.bytes += data + map;
    return fork;
}

constexpr uint32_t kVersType = 0x76657273;  // 'vers'

// A version resource reading major.minor.third (each below 100, 16, 16) with its short texts.
inline std::string VersionData(int major, int minor, int third)
{
    std::string data;
    data += char((major / 10) << 4 | (major % 10));
    data += char(minor << 4 | third);
    data += std::string("\x80\x00\x00\x00", 4);  // final release, region 0
    data += "\x05"
            "1.0.0";
    data += "\x05"
            "1.0.0";
    return data;
}

}  // namespace platform_test
