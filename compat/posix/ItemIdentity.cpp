// Implements item identities: statx for device, inode and birth time, name_to_handle_at for the
// handle.

#include "ItemIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace PosixCopy {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
// Larger than any handle the kernel gives (MAX_HANDLE_SZ is 128).
constexpr unsigned kLargestHandle = 128;
const char kHexDigits[] = "0123456789abcdef";

// The file handle of the item, its type first; empty where the file system gives none.
std::string HandleAt(int folder, const char* name, int flags)
{
    std::vector<unsigned char> storage(sizeof(struct file_handle) + kLargestHandle);
    auto* handle = reinterpret_cast<struct file_handle*>(storage.data());
    handle->handle_bytes = kLargestHandle;
    int mount = 0;
    if (name_to_handle_at(folder, name, handle, &mount, flags) != 0)
        return std::string();
    std::string bytes(reinterpret_cast<const char*>(&handle->handle_type), sizeof handle->handle_type);
    bytes.append(reinterpret_cast<const char*>(handle->f_handle), handle->handle_bytes);
    return bytes;
}

int IdentityWith(int folder, const char* name, int flags, ItemIdentity& identity)
{
    struct statx status {};
    if (statx(folder, name, flags | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &status) != 0)
        return errno;
    identity = ItemIdentity{};
    identity.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    identity.inode = ino_t(status.stx_ino);
    if ((status.stx_mask & STATX_BTIME) != 0 && (status.stx_btime.tv_sec != 0 || status.stx_btime.tv_nsec != 0))
        identity.birth = int64_t(status.stx_btime.tv_sec) * kNanosecondsPerSecond + status.stx_btime.tv_nsec;
    identity.handle = HandleAt(folder, name, flags & AT_EMPTY_PATH);
    return 0;
}

}  // namespace

int IdentityOf(int item, ItemIdentity& identity)
{
    return IdentityWith(item, "", AT_EMPTY_PATH, identity);
}

int IdentityAt(int folder, const char* name, ItemIdentity& identity)
{
    return IdentityWith(folder, name, 0, identity);
}

bool SameItem(const ItemIdentity& first, const ItemIdentity& second)
{
    if (!first.Known() || !second.Known() || first.device != second.device || first.inode != second.inode)
        return false;
    return first.birth == second.birth && first.handle == second.handle;
}

bool IsHeldItem(int folder, const char* name, const struct stat& status, int held)
{
    struct stat heldStatus;
    if (fstat(held, &heldStatus) != 0 || heldStatus.st_dev != status.st_dev || heldStatus.st_ino != status.st_ino)
        return false;
    ItemIdentity identity, found;
    if (IdentityOf(held, identity) != 0 || !identity.Known())
        return true;
    return IdentityAt(folder, name, found) == 0 && SameItem(found, identity);
}

std::string HandleText(const std::string& handle)
{
    std::string text;
    text.reserve(handle.size() * 2);
    for (unsigned char byte : handle) {
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 15];
    }
    return text;
}

bool HandleFromText(const std::string& text, std::string& handle)
{
    if (text.size() % 2 != 0 || text.size() > 2 * (sizeof(int) + kLargestHandle))
        return false;
    std::string bytes;
    for (size_t at = 0; at < text.size(); at += 2) {
        const char* high = std::strchr(kHexDigits, text[at]);
        const char* low = std::strchr(kHexDigits, text[at + 1]);
        if (text[at] == '\0' || text[at + 1] == '\0' || high == nullptr || low == nullptr)
            return false;
        bytes += char(((high - kHexDigits) << 4) | (low - kHexDigits));
    }
    handle = bytes;
    return true;
}

}  // namespace PosixCopy
