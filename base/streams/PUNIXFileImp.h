#pragma once

#include <cstdint>

#include "GCommonFileImp.h"

class GBuffer;

// The POSIX half of a file object: open modes as open(2) flags and advisory locks, and reads,
// writes, positions and sizes through one descriptor. Its owner closes it and serialises calls.
class PUNIXFileImp : public GCommonFileImp {
public:
    PUNIXFileImp() = default;
    PUNIXFileImp(const PUNIXFileImp&) = delete;
    PUNIXFileImp& operator=(const PUNIXFileImp&) = delete;

    // Opens GetPathName in a GFileOpenMode, replacing any open descriptor. A lock held by another
    // process throws, leaving the new descriptor stored and the file's contents untouched.
    void Open(uint32_t mode);
    void Close();  // always leaves the object closed, also when close(2) fails
    void Reopen(uint32_t mode);

    // Up to n bytes into out; 0 at the end of the file.
    int32_t Read(GBuffer& out, int32_t n);
    // All of data, or an exception; returns its length.
    int32_t Write(const GBuffer& data);
    // The size of the open file (the descriptor's offset is not moved), or when closed the size of
    // the file at its path; -1 when nothing is there.
    int64_t GetSize();
    int64_t GetPosition() override;  // the descriptor's offset, from the system
    void SyncPosition();             // descriptor to the cached position
    void Flush();                    // nothing: there is no write buffer

protected:
    int32_t GetDescriptor() const { return fd_; }

private:
    void TakeSharedLock(int32_t fd, uint32_t mode);
    void TakeRecordLock(uint32_t mode);
    void StoreDescriptor(int32_t fd);
    int64_t AdvanceCachedPosition(int64_t count);  // the new position
    int64_t SizeOfPath() const;

    int32_t fd_ = -1;
};

// Throws PUNIXSystemException with errno when ok is false and errno is not 0.
void PUNIXThrowIfError(bool ok);

// Whether another process holds a lock on the file that would conflict with a write lock.
// Never releases nor reports this process's own locks.
bool PUNIXIsFileLocked(const GPathName& path);
