#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GBuffer.h"
#include "GException.h"

namespace ipc_test {

// Bytes of a text, and the text of bytes.
GBuffer Payload(const std::string& text);
std::string Text(const GBuffer& bytes);

// "T" + own pid + tag: names no parallel test process uses.
GBuffer UniqueName(const char* tag);

// Runs body in a forked child, which ends with body's result (99 when it throws).
pid_t StartChild(const std::function<int()>& body);
int WaitForExit(pid_t child);  // the exit status; -signal when killed
int RunChild(const std::function<int()>& body);  // start and wait
void Kill(pid_t child);  // SIGKILL and reap, so the pid no longer runs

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

namespace ipc_test {
// The code of the GException that body throws; 0 when it throws none.
int32_t ThrownCode(const std::function<void()>& body);
}  // namespace ipc_test

// Expects statement to throw a GException with the code (0: to throw none).
#define EXPECT_IPC_ERROR(statement, expectedCode) \
    EXPECT_EQ(ipc_test::ThrownCode([&] { (void)(statement); }), (expectedCode)) << #statement
