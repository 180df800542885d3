// Implements the tests' look at an item's attributes, owner, group and mode, and their ACL writer.
#include "ItemMetadata.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cstring>

namespace test_support {

std::map<std::string, std::string> MetadataOf(const std::string& path)
{
    std::map<std::string, std::string> found;
    char names[4096];
    const ssize_t length = listxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < length; at += ssize_t(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t size = getxattr(path.c_str(), names + at, value, sizeof value);
        found[names + at] = std::string(value, size_t(std::max<ssize_t>(size, 0)));
    }
    struct stat info {};
    if (stat(path.c_str(), &info) == 0)
        found["(owner group mode)"] = std::to_string(info.st_uid) + " " + std::to_string(info.st_gid) + " " +
                                      std::to_string(info.st_mode & 07777);
    return found;
}

std::string AclBytes(std::initializer_list<std::tuple<uint16_t, uint16_t, uint32_t>> entries)
{
    std::string bytes;
    const auto put = [&bytes](auto value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
    put(uint32_t(2));
    for (const auto& [tag, access, id] : entries) {
        put(tag);
        put(access);
        put(id);
    }
    return bytes;
}

}  // namespace test_support
