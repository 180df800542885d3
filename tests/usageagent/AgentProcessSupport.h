#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/core/GBuffer.h"

class GIPCSharedSegment;

// Helpers for tests that run UsageAgent as a real process beside the registry "GIPC".
namespace usageagent_test {

// Machine-wide exclusion for tests that use the registry every process shares (and may damage
// it for a moment); CTest's resource lock keeps them apart within one run.
class RegistryLock {
public:
    RegistryLock();
    ~RegistryLock();
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    int fd_;
};

// A UsageAgent child process whose XDG folders and TMPDIR point into `home`.
class AgentProcess {
public:
    // The program as shipped, or the tests' build whose synchronisations wait at most one second.
    enum class Build { Shipped, ShortWaits };
    explicit AgentProcess(const std::string& home, Build build = Build::Shipped);
    ~AgentProcess();  // kills the agent when it still runs
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool WaitUntilRegistered() const;   // true once the agent's registry entry is there (10 s at most)
    int WaitForExit(int seconds = 20);  // the exit status; -signal when killed; -1000 on time-out (then killed)
    void Kill();                        // SIGKILL and reap
    void Pause();                       // SIGSTOP
    void Resume();                      // SIGCONT

private:
    pid_t pid_ = -1;
};

// The agent's queue opened the way a sender opens it, for writing records (and damage) directly.
class AgentQueue {
public:
    AgentQueue(pid_t pid, int32_t queueId);
    ~AgentQueue();
    AgentQueue(const AgentQueue&) = delete;
    AgentQueue& operator=(const AgentQueue&) = delete;

    // One record's bytes: {valid, rest size, sender, message id, payload length, payload}.
    static GBuffer Record(int32_t messageId, const GBuffer& payload);
    static GBuffer Words(const std::vector<int32_t>& words);
    // Under one hold of the queue's lock: the bytes from offset 8 on, and the end word.
    void Write(const GBuffer& records, int32_t end);
    void Write(const GBuffer& records) { Write(records, 8 + records.GetLength()); }
    int32_t End();

private:
    GIPCSharedSegment* segment_;
};

// Posts one message text with the sender tool; its exit status.
int Send(pid_t pid, int32_t messageId, const std::string& text = "");

// The queue ids the registry lists for the process, or for every process (a fresh handle on the registry).
std::vector<int32_t> RegisteredQueues(pid_t pid);
std::vector<int32_t> AllRegisteredQueues();
// Names of the process's queue objects ("TmrShDP<pid>MQ..." and their locks) in /dev/shm.
std::vector<std::string> QueueObjects(pid_t pid);

// The store's records as "kind|category|name|property index|text", oldest first.
std::vector<std::string> StoreRecords(const std::string& path);
// The time (ms since 1970) the store gives each event, by the event's name.
std::map<std::string, int64_t> StoredEventTimes(const std::string& path);

}  // namespace usageagent_test
