// UsageAgent as a running process beside its natural peer, a bare poller: a child that does
// nothing but read its own queue every 50 ms (the floor of a 50 ms polling design). Measured:
// CPU use while idle, the time from posting an event to the client having it (the agent's
// analytics store; the poller's read), one message at a time and at sustained rates.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "usageagent/AgentPayload.h"
#include "base/ipc/GIPCMessageQueue.h"
#include "base/ipc/GIPCRegistry.h"
#include "base/core/GLibrary.h"
#include "base/ipc/GSessionInfo.h"
#include "usageagent/GsaaIPCReceiver.h"

namespace {

constexpr int32_t kPollerQueueId = 1;
constexpr int32_t kTickMs = 50;

int64_t RealtimeNs()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void SleepMs(double ms)
{
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t(ms * 1000)));
}

// CPU time the process has used, in nanoseconds.
int64_t CpuNs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/schedstat");
    int64_t ns = 0;
    stat >> ns;
    return ns;
}

GBuffer Payload(const std::string& text)
{
    return EncodeAgentPayload(GBuffer(text.data(), int32_t(text.size())));
}

// A receiving child process: the agent, or the bare poller. Events are named by their sequence
// number; Received(n) is true once the receiver has the first n events.
class Receiver {
public:
    virtual ~Receiver() = default;
    pid_t Pid() const { return pid_; }
    bool Post(int32_t id, const std::string& text) { return queue_->Post(id, Payload(text)); }
    void PostEvent(int sequence) { Post(kTrackerEvent, "\"bench\" \"" + std::to_string(sequence) + "\""); }
    virtual bool Received(int count) = 0;
    // Receive times (CLOCK_REALTIME, ns) of the events by sequence number; -1 when missing.
    virtual std::vector<int64_t> ReceiveTimes(int count) = 0;

    void Stop()
    {
        while (!Post(kAgentQuit, ""))
            SleepMs(kTickMs);
        waitpid(pid_, nullptr, 0);
    }

protected:
    void OpenQueue(int32_t queueId) { queue_ = std::make_unique<GIPCMessageQueue>(-1, pid_, queueId); }

    pid_t pid_ = -1;
    std::unique_ptr<GIPCMessageQueue> queue_;
};

class Agent : public Receiver {
public:
    Agent()
    {
        char pattern[] = "/tmp/bench_agent.XXXXXX";
        home_ = mkdtemp(pattern);
        store_ = home_ + "/usage.db";
        pid_ = fork();
        if (pid_ == 0) {
            for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"})
                setenv(name, home_.c_str(), 1);
            execl(USAGE_AGENT_PATH, USAGE_AGENT_PATH, static_cast<char*>(nullptr));
            _exit(127);
        }
        int32_t queueId = 0;
        while ((queueId = RegisteredQueue()) == 0)
            SleepMs(5);
        OpenQueue(queueId);
        Post(kTrackerInit, "#BEGINDICT\r\"2\" \"bench\"\r\"4\" \"" + store_ + "\"\r#ENDDICT\r");
        Post(kTrackerPrivacyMode, "2");
        Post(kTrackerStart, "");
        while (!std::filesystem::exists(store_))
            SleepMs(5);
        sqlite3_open_v2(store_.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_busy_timeout(db_, 1000);
    }
    ~Agent() override
    {
        sqlite3_close(db_);
        Stop();
        std::filesystem::remove_all(home_);
    }

    bool Received(int count) override { return Query("SELECT count(*) FROM records WHERE kind = 'event'")[0] >= count; }

    // The store keeps each record's time in milliseconds.
    std::vector<int64_t> ReceiveTimes(int count) override
    {
        std::vector<int64_t> times(size_t(count), -1);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, "SELECT name, time FROM records WHERE kind = 'event'", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const int sequence = sqlite3_column_int(statement, 0);
            if (sequence >= 0 && sequence < count)
                times[size_t(sequence)] = sqlite3_column_int64(statement, 1) * 1000000;
        }
        sqlite3_finalize(statement);
        return times;
    }

private:
    int32_t RegisteredQueue() const
    {
        GIPCRegistry registry(false);
        GTable<GIPCRegistryEntry> entries;
        registry.ReadEntries(entries);
        for (const GIPCRegistryEntry& entry : entries)
            if (entry.processId == pid_)
                return entry.queueId;
        return 0;
    }
    std::vector<int64_t> Query(const char* sql)
    {
        std::vector<int64_t> values;
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            values.push_back(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
        if (values.empty())
            values.push_back(0);
        return values;
    }

    std::string home_;
    std::string store_;
    sqlite3* db_ = nullptr;
};

// Reads its own queue every 50 ms and reports each event's receive time through a pipe.
class BarePoller : public Receiver {
public:
    BarePoller()
    {
        int ready[2];
        if (pipe(ready) != 0 || pipe(report_) != 0)
            std::abort();
        // Room for every receive time of the fastest rate, so the poller never blocks on its report.
        fcntl(report_[1], F_SETPIPE_SZ, 1 << 20);
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(report_[0]);
            Run(ready[1], report_[1]);
        }
        close(ready[1]);
        close(report_[1]);
        char byte;
        (void)!read(ready[0], &byte, 1);
        close(ready[0]);
        OpenQueue(kPollerQueueId);
    }
    ~BarePoller() override
    {
        Stop();
        close(report_[0]);
    }

    bool Received(int count) override
    {
        Drain(count);
        return int(times_.size()) >= count;
    }
    std::vector<int64_t> ReceiveTimes(int count) override
    {
        Drain(count);
        std::vector<int64_t> times(size_t(count), -1);
        for (size_t i = 0; i < times_.size() && i < times.size(); ++i)
            times[i] = times_[i];
        times_.clear();
        return times;
    }

private:
    [[noreturn]] static void Run(int ready, int report)
    {
        Poll(ready, report);
        _exit(0);  // after the queue is gone: _exit runs no destructors
    }
    static void Poll(int ready, int report)
    {
        bool created = false;
        GIPCMessageQueue own(-1, getpid(), kPollerQueueId, created);
        (void)!write(ready, "r", 1);
        GIPCMessageTable received;
        for (;; SleepMs(kTickMs)) {
            own.ReadAll(received);
            for (const GSharedPtr<GIPCMessage>& message : received) {
                if (message->GetMessageId() == kAgentQuit)
                    return;
                const int64_t now = RealtimeNs();
                (void)!write(report, &now, sizeof now);
            }
        }
    }
    // Blocks until `count` receive times in all have come through the pipe.
    void Drain(int count)
    {
        while (int(times_.size()) < count) {
            int64_t time = 0;
            if (read(report_[0], &time, sizeof time) != sizeof time)
                return;
            times_.push_back(time);
        }
    }

    int report_[2];
    std::vector<int64_t> times_;
};

void StartLibrary()
{
    static const bool started = GLibraryInit();
    (void)started;
}

template <class R>
void IdleCpu(benchmark::State& state)
{
    StartLibrary();
    R receiver;
    const double windowMs = 3000;
    double percent = 0;
    for (auto _ : state) {
        const int64_t before = CpuNs(receiver.Pid());
        SleepMs(windowMs);
        percent = double(CpuNs(receiver.Pid()) - before) / (windowMs * 1e6) * 100;
    }
    state.counters["cpu_percent"] = percent;
    state.counters["cpu_us_per_tick"] = percent / 100 * kTickMs * 1000;
}

// One event at a time, each posted at a random moment of the 50 ms tick.
template <class R>
void EventLatency(benchmark::State& state)
{
    StartLibrary();
    R receiver;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> phase(0, kTickMs);
    int sequence = 0;
    for (auto _ : state) {
        SleepMs(phase(random));
        const auto posted = std::chrono::steady_clock::now();
        receiver.PostEvent(sequence++);
        while (!receiver.Received(sequence))
            SleepMs(0.1);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - posted).count());
    }
}

// Events posted at a steady rate for two seconds; latency per event from the receive times.
template <class R>
void SustainedEvents(benchmark::State& state)
{
    StartLibrary();
    R receiver;
    const int rate = int(state.range(0));
    const int count = rate * 2;
    std::vector<int64_t> latenciesMs;
    int lost = 0;
    for (auto _ : state) {
        std::vector<int64_t> posted(static_cast<size_t>(count));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(i) * 1000000 / rate));
            posted[size_t(i)] = RealtimeNs();
            while (!receiver.Post(kTrackerEvent, "\"bench\" \"" + std::to_string(i) + "\""))
                SleepMs(1);  // full queue: wait for the receiver's next read
        }
        for (int waited = 0; !receiver.Received(count) && waited < 5000; waited += 10)
            SleepMs(10);
        const std::vector<int64_t> received = receiver.ReceiveTimes(count);
        for (int i = 0; i < count; ++i) {
            if (received[size_t(i)] < 0)
                ++lost;
            else
                latenciesMs.push_back((received[size_t(i)] - posted[size_t(i)]) / 1000000);
        }
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    double sum = 0;
    for (int64_t latency : latenciesMs)
        sum += double(latency);
    state.counters["events_per_s"] = rate;
    state.counters["mean_ms"] = latenciesMs.empty() ? 0 : sum / double(latenciesMs.size());
    state.counters["p99_ms"] = latenciesMs.empty() ? 0 : double(latenciesMs[latenciesMs.size() * 99 / 100]);
    state.counters["max_ms"] = latenciesMs.empty() ? 0 : double(latenciesMs.back());
    state.counters["lost"] = lost;
}

BENCHMARK_TEMPLATE(IdleCpu, Agent)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(IdleCpu, BarePoller)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(EventLatency, Agent)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(EventLatency, BarePoller)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
// The event rates (per second) both pollers are driven at, once each.
void SustainedRates(benchmark::internal::Benchmark* run)
{
    for (int rate : {30, 100, 1000, 2000, 5000})
        run->Arg(rate);
    run->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(SustainedEvents, Agent)->Apply(SustainedRates);
BENCHMARK_TEMPLATE(SustainedEvents, BarePoller)->Apply(SustainedRates);

}  // namespace

BENCHMARK_MAIN();
