#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/ExceptionAssertions.h"
#include "base/core/GBuffer.h"
#include "base/messages/GException.h"

namespace ipc_test {

// Bytes of a text, and the text of bytes.
GBuffer Payload(const std::string& text);
std::string Text(const GBuffer& bytes);

// "T" + own pid + tag: names no parallel test process uses.
GBuffer UniqueName(const char* tag);

// The shared-memory name of the lock named `name`.
GBuffer LockIdentifier(const GBuffer& name);

// The session of queues and messages made outside a login session.
constexpr int32_t kSession = -1;

using test_support::KillChild;
using test_support::RunInChild;
using test_support::StartChild;
using test_support::WaitForExit;

// A one-way signal between processes: one side waits until the other has reached a point.
class Gate {
public:
    Gate();
    ~Gate();
    void Open();  // wakes one Wait
    void Wait();

private:
    int fds_[2];
};

// Anonymous memory shared with forked children.
template <class T>
T* SharedArray(size_t count);
void* SharedBytes(size_t size);

template <class T>
T* SharedArray(size_t count)
{
    return static_cast<T*>(SharedBytes(sizeof(T) * count));
}

// The raw bytes of a POSIX shared-memory object; empty when it does not exist.
std::vector<uint8_t> ObjectBytes(const GBuffer& identifier);
bool ObjectExists(const GBuffer& identifier);
int32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset);
// Writes 32-bit words into an existing object at a byte offset.
void PatchObject(const GBuffer& identifier, size_t offset, const std::vector<int32_t>& words);
void RemoveObject(const GBuffer& identifier);

// Machine-wide exclusion for tests that use names every test run shares (the test registry).
class MachineWideLock {
public:
    MachineWideLock();
    ~MachineWideLock();

private:
    int fd_;
};

}  // namespace ipc_test
