#pragma once

// What a test compares of an item that is rewritten or copied: its attributes with their values
// (ACLs among them) and its owner, group and mode; and ACLs written in the kernel's attribute form.

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <tuple>

namespace test_support {

// Every attribute of the item a path names (following a link) with its value, and under the key
// "(owner group mode)" those three.
std::map<std::string, std::string> MetadataOf(const std::string& path);

// An ACL in the kernel's attribute form from (tag, access, id) entries: tags 1 owner, 2 user,
// 4 owning group, 8 group, 0x10 mask, 0x20 others; kNoAclId where the entry names nobody.
constexpr uint32_t kNoAclId = 0xFFFFFFFF;
std::string AclBytes(std::initializer_list<std::tuple<uint16_t, uint16_t, uint32_t>> entries);

}  // namespace test_support
