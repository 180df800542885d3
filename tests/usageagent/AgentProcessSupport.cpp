#include "AgentProcessSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/ipc/GIPCMessageQueue.h"
#include "base/ipc/GIPCRegistry.h"
#include "base/ipc/GIPCSharedSegment.h"
#include "tests/support/Polling.h"

namespace usageagent_test {

using test_support::WaitUntil;

RegistryLock::RegistryLock()
{
    fd_ = open("/tmp/brivel-agent-registry-tests.lock", O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0)
        flock(fd_, LOCK_EX);
}

RegistryLock::~RegistryLock()
{
    if (fd_ >= 0)
        close(fd_);
}

AgentProcess::AgentProcess(const std::string& home, Build build)
{
    const char* program = build == Build::Shipped ? USAGE_AGENT_PATH : USAGE_AGENT_SHORT_WAITS_PATH;
    pid_ = fork();
    if (pid_ != 0)
        return;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"})
        setenv(name, home.c_str(), 1);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
}

AgentProcess::~AgentProcess()
{
    if (pid_ > 0)
        Kill();
}

bool AgentProcess::WaitUntilRegistered() const
{
    return WaitUntil([this] { return !RegisteredQueues(pid_).empty(); }, 10000);
}

int AgentProcess::WaitForExit(int seconds)
{
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, seconds * 1000);
    if (!ended) {
        Kill();
        return -1000;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void AgentProcess::Kill()
{
    kill(pid_, SIGCONT);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void AgentProcess::Pause()
{
    kill(pid_, SIGSTOP);
}

void AgentProcess::Resume()
{
    kill(pid_, SIGCONT);
}

AgentQueue::AgentQueue(pid_t pid, int32_t queueId)
    : segment_(new GIPCSharedSegment(GBuffer(), GIPCMessageQueue::MakeName(pid, queueId).GetBuffer()))
{
}

AgentQueue::~AgentQueue()
{
    delete segment_;
}

GBuffer AgentQueue::Words(const std::vector<int32_t>& words)
{
    return GBuffer(words.data(), int32_t(words.size() * sizeof(int32_t)));
}

GBuffer AgentQueue::Record(int32_t messageId, const GBuffer& payload)
{
    const int32_t length = payload.GetLength();
    return Words({1, length + 12, 1, messageId, length}) + payload;
}

void AgentQueue::Write(const GBuffer& records, int32_t end)
{
    GIPCSharedSegment::Hold hold(*segment_);
    segment_->SetCursor(8);
    segment_->WriteBuffer(records);
    segment_->SetCursor(4);
    segment_->WriteInt(end);
}

int32_t AgentQueue::End()
{
    GIPCSharedSegment::Hold hold(*segment_);
    segment_->SetCursor(4);
    return segment_->ReadInt();
}

int Send(pid_t pid, int32_t messageId, const std::string& text)
{
    const pid_t sender = fork();
    if (sender == 0) {
        const std::string pidText = std::to_string(pid);
        const std::string idText = std::to_string(messageId);
        execl(USAGE_SEND_PATH, USAGE_SEND_PATH, "--pid", pidText.c_str(), "--id", idText.c_str(), "--text",
              text.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(sender, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

using test_support::WaitUntil;

std::vector<int32_t> QueuesOf(bool (*selected)(const GIPCRegistryEntry&, pid_t), pid_t pid)
{
    GIPCRegistry registry(false);
    GTable<GIPCRegistryEntry> entries;
    registry.ReadEntries(entries);
    std::vector<int32_t> queues;
    for (const GIPCRegistryEntry& entry : entries) {
        if (selected(entry, pid))
            queues.push_back(entry.queueId);
    }
    return queues;
}

}  // namespace

std::vector<int32_t> RegisteredQueues(pid_t pid)
{
    return QueuesOf([](const GIPCRegistryEntry& entry, pid_t wanted) { return entry.processId == wanted; }, pid);
}

std::vector<int32_t> AllRegisteredQueues()
{
    return QueuesOf([](const GIPCRegistryEntry&, pid_t) { return true; }, 0);
}

std::vector<std::string> QueueObjects(pid_t pid)
{
    const std::string queuePart = "P" + std::to_string(pid) + "MQ";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("TmrShD" + queuePart, 0) == 0 || name.rfind("TmrShL" + queuePart, 0) == 0)
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> StoreRecords(const std::string& path)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* statement = nullptr;
        const char* sql = "SELECT kind, ifnull(category, '-'), ifnull(name, '-'), ifnull(property_index, '-'), "
                          "ifnull(text, '-') FROM records ORDER BY id";
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                std::string row;
                for (int column = 0; column < 5; ++column) {
                    row += column == 0 ? "" : "|";
                    row += reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                }
                rows.push_back(row);
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

std::map<std::string, int64_t> StoredEventTimes(const std::string& path)
{
    std::map<std::string, int64_t> times;
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT name, time FROM records WHERE kind = 'event'", -1, &statement, nullptr) ==
            SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            times[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))] =
                sqlite3_column_int64(statement, 1);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return times;
}

}  // namespace usageagent_test
