// Declares the library's open-mode bits and the bookkeeping interface shared by a file object's
// generic and platform halves: cached position and size, and a pending reopen.

#pragma once

#include <cstdint>

class GPathName;

// The library's open-mode bits.
namespace GFileOpenMode {
enum : uint32_t {
    Read = 0x01,
    Write = 0x02,
    Create = 0x04,       // missing parent folders are created too
    Truncate = 0x08,     // with Read the descriptor is read-write
    SharedRead = 0x10,   // no byte-range read lock; a shared whole-file lock instead
    SharedWrite = 0x20,  // no byte-range write lock; a shared whole-file lock instead
};
}  // namespace GFileOpenMode

// The bookkeeping of a file object that its platform half reads and updates.
class GCommonFileImp {
public:
    virtual ~GCommonFileImp() = default;

    virtual int64_t GetPosition() = 0;  // the cached position; without one, asked and then cached
    virtual const GPathName& GetPathName() const = 0;
    virtual int64_t GetCachedPosition() const = 0;  // -1: none cached
    virtual void SetCachedPosition(int64_t position) = 0;
    virtual int64_t GetCachedSize() const = 0;  // -1: none cached
    virtual void SetCachedSize(int64_t size) = 0;
    virtual bool IsReopenPending() const = 0;
};
