// The POSIX calls the library and its stand-ins make again and again, written once. Every system
// call that a signal may interrupt, every loop that reads or writes a whole buffer, and every
// split of a path into folder and name goes through these helpers rather than its own copy.

#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace PosixIO {

// Repeats a system call while a signal interrupts it (result -1 with errno EINTR).
template <class Call>
auto RetryInterrupted(Call call)
{
    decltype(call()) result;
    do
        result = call();
    while (result == -1 && errno == EINTR);
    return result;
}

// Closes a descriptor. EINTR counts as closed: on Linux the descriptor is gone all the same and
// must not be closed again. 0, or the error number.
int CloseDescriptor(int fd);

// A descriptor closed at the end of its scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { Reset(-1); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    void Reset(int fd)
    {
        if (fd_ >= 0)
            CloseDescriptor(fd_);
        fd_ = fd;
    }
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // 0, or the error number of the close (a file's last write may fail only there).
    int Close() { return fd_ >= 0 ? CloseDescriptor(Release()) : 0; }

private:
    int fd_;
};

// Writes every byte, retrying short and interrupted writes. 0, or the error number.
int WriteAll(int fd, const void* bytes, size_t length);

// The same at a file offset, without moving the descriptor's position; `done` counts the bytes
// written even when an error stops the loop.
int WriteAllAt(int fd, const void* bytes, size_t length, off_t offset, size_t& done);

// Reads at a file offset until `length` bytes are in or the file ends; `done` counts them.
int ReadFullyAt(int fd, void* bytes, size_t length, off_t offset, size_t& done);

// Appends everything from the descriptor's position to its end. 0, or the error number.
int ReadToEnd(int fd, std::string& contents);

// Reads a whole file by path (following links). 0, or the error number; `contents` is empty on
// error.
int ReadWholeFile(const std::string& path, std::string& contents);

// The folder part of a path: "/" for an item at the root or a path without any "/".
std::string ParentOf(const std::string& path);

// The last name of a path: all of it when it has no "/", empty when it ends in "/".
std::string BaseNameOf(const std::string& path);

// A name in a folder, with no doubled "/" when the folder is the root.
std::string JoinPath(const std::string& folder, std::string_view name);

// A fresh name for a hidden temporary sibling: `stem`, then `tagLength` random lowercase letters
// and digits, then `suffix`. Each thread draws from its own generator.
std::string RandomHiddenName(std::string_view stem, size_t tagLength, std::string_view suffix = {});

// The process's file-creation mask, read where the kernel shows it so that the mask is never
// changed, not even for a moment while other threads create files. Where /proc cannot be read, the
// mask the process started with, taken before main while no other thread runs.
mode_t CurrentUmask();

// Changes the mode of the item an open descriptor stands for, O_PATH ones included (through
// /proc), so that the item changed is the one opened. Not for a link. 0, or the error number.
int ChangeModeOf(int fd, mode_t mode);

// The name that leads to exactly the item a descriptor holds, even a path-only one: to open it again
// with other flags, link it or change it where no call takes the descriptor itself.
std::string SelfPath(int fd);

// rename(2) that never replaces: EEXIST when `to` is taken. Relative names are taken from the open
// folders `fromFolder` and `toFolder` (AT_FDCWD for the current folder). On a file system without
// the kernel's no-replace flag a file goes by hard link and unlink, anything else by a look just
// before the rename. 0, or the error number.
int RenameNoReplaceAt(int fromFolder, const char* from, int toFolder, const char* to);
int RenameNoReplace(const std::string& from, const std::string& to);

// Syncs a folder's entries (a rename or a new name in it) to disk. 0, or the error number.
int SyncFolder(const std::string& folder);

}  // namespace PosixIO
