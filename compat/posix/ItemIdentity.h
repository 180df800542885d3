// Tells one item from every other: device and inode, which ext4 hands out again at once when an
// item is removed and another made, together with what the kernel does not hand out twice for them:
// the item's file handle, which carries the inode's generation, and its birth time (alone it is not
// enough: an item made within the clock tick of one removed can have its number and its birth).
// An identity with neither is unknown, and nothing is acted on by it.

#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace PosixCopy {

struct ItemIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t birth = 0;   // nanoseconds; 0 where the file system keeps no birth time
    std::string handle;  // the file handle's type and bytes; empty where the file system gives none

    // Whether the identity tells this item from one made later under the same numbers.
    bool Known() const { return birth != 0 || !handle.empty(); }
};

// The identity of the item an open descriptor (O_PATH ones included) stands for. 0, or the error
// number; an item whose file system keeps neither birth times nor handles gets an unknown identity.
int IdentityOf(int item, ItemIdentity& identity);

// The same for a name in an open folder (or AT_FDCWD), never following a link.
int IdentityAt(int folder, const char* name, ItemIdentity& identity);

// True only when both are known and name the same item (device, inode, birth and handle alike);
// false for any unknown one, so that an item that cannot be told apart is never taken for another.
bool SameItem(const ItemIdentity& first, const ItemIdentity& second);

// Whether `name` in the open folder `folder`, looked at as `status`, is the item the descriptor
// `held` stands for. While it is held open no other item can have its numbers, so this holds where
// the file system keeps no identity; where it keeps one, that is compared too.
bool IsHeldItem(int folder, const char* name, const struct stat& status, int held);

// The handle's bytes as lower-case hexadecimal, and back (false for text that is not such).
std::string HandleText(const std::string& handle);
bool HandleFromText(const std::string& text, std::string& handle);

}  // namespace PosixCopy
