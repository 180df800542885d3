#include "base/core/GSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Ids of their own, so these tests meet no receiver of the library's signals.
constexpr int kId = 7001;
constexpr int kOtherId = 7002;

void Emit(int id)
{
    GSignalRegistry::GetOrCreate(id)->Emit(GEmptyMessage());
}

// Writes its name into a log when called and runs its action on the first call.
class LoggingReceiver : public GReceiver<GEmptyMessage> {
public:
    LoggingReceiver(std::string name, std::string* log) : name_(std::move(name)), log_(log) {}

    void Receive(uint32_t id, const GEmptyMessage&) override
    {
        *log_ += name_;
        if (action_) {
            auto action = std::move(action_);
            action_ = nullptr;
            action();
        }
    }

    std::function<void()> action_;

private:
    std::string name_;
    std::string* log_;
};

// Receivers A, B, C listen to kId in this order; D exists but does not listen.
class SignalWalk : public ::testing::Test {
public:
    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
            receivers[i] = std::make_unique<LoggingReceiver>(std::string(1, char('A' + i)), &log);
        for (int i = 0; i < 3; ++i)
            receivers[i]->Listen(kId);
    }

    LoggingReceiver& R(char name) { return *receivers[name - 'A']; }

    std::string log;
    std::unique_ptr<LoggingReceiver> receivers[4];
};

TEST_F(SignalWalk, ChangesDuringAnEmissionApplyToTheWalkInProgress)
{
    struct Case {
        const char* what;
        char actor;
        std::function<void(SignalWalk&)> action;
        const char* first;   // calls of the emission in which the action runs
        const char* second;  // calls of the next emission
    };
    const Case cases[] = {
        {"stop listening itself", 'A', [](SignalWalk& t) { t.R('A').StopListening(kId); }, "ABC", "BC"},
        {"current stops, next called", 'B', [](SignalWalk& t) { t.R('B').StopListening(kId); }, "ABC", "AC"},
        {"stop another not yet reached", 'A', [](SignalWalk& t) { t.R('B').StopListening(kId); }, "AC", "AC"},
        {"stop another already called", 'C', [](SignalWalk& t) { t.R('A').StopListening(kId); }, "ABC", "BC"},
        {"another starts listening", 'A', [](SignalWalk& t) { t.R('D').Listen(kId); }, "ABCD", "ABCD"},
        {"destroy another not yet reached", 'A', [](SignalWalk& t) { t.receivers[2].reset(); }, "AB", "AB"},
        {"destroy itself", 'B', [](SignalWalk& t) { t.receivers[1].reset(); }, "ABC", "AC"},
        {"emit again", 'B', [](SignalWalk&) { Emit(kId); }, "ABABCC", "ABC"},
    };
    for (const Case& c : cases) {
        SetUp();
        R(c.actor).action_ = [&] { c.action(*this); };
        log.clear();
        Emit(kId);
        EXPECT_EQ(log, c.first) << c.what;
        log.clear();
        Emit(kId);
        EXPECT_EQ(log, c.second) << c.what;
        for (auto& r : receivers)
            r.reset();
    }
}

TEST_F(SignalWalk, ExceptionFromAReceiverSkipsTheRestAndLeavesTheSignalUsable)
{
    R('B').action_ = [] { throw std::runtime_error("receiver failed"); };
    EXPECT_THROW(Emit(kId), std::runtime_error);
    EXPECT_EQ(log, "AB");
    log.clear();
    // The walk of the failed emission is gone: changes and emissions work as before.
    R('A').StopListening(kId);
    std::thread other([] { Emit(kId); });
    other.join();
    EXPECT_EQ(log, "BC");
}

TEST(GReceiver, ListeningTwiceMeansTwoCallsUntilOneStopListening)
{
    std::string log;
    LoggingReceiver r("R", &log);
    r.Listen(kId);
    r.Listen(kId);
    Emit(kId);
    EXPECT_EQ(log, "RR");
    r.StopListening(kId);
    EXPECT_TRUE(r.IsListening(kId));
    log.clear();
    Emit(kId);
    EXPECT_EQ(log, "R");
}

TEST(GReceiver, DestroyingDetachesFromEverySignal)
{
    std::string log;
    LoggingReceiver stays("S", &log);
    stays.Listen(kOtherId);
    {
        LoggingReceiver gone("G", &log);
        gone.Listen(kId);
        gone.Listen(kOtherId);
    }
    Emit(kId);
    Emit(kOtherId);
    EXPECT_EQ(log, "S");
}

TEST(GReceiver, StopListeningToAnUnknownIdOnlyMakesItsSignal)
{
    constexpr int kFresh = 7100;
    std::string log;
    LoggingReceiver r("R", &log);
    r.Listen(kId);
    ASSERT_EQ(GSignalRegistry::Find(kFresh), nullptr);
    r.StopListening(kFresh);
    EXPECT_NE(GSignalRegistry::Find(kFresh), nullptr);
    EXPECT_TRUE(r.IsListening(kId));
    EXPECT_FALSE(r.IsListening(kFresh));
    Emit(kId);
    EXPECT_EQ(log, "R");
}

// Records its own deletion and whether it was delivered.
class CountingDelayedMessage : public GDelayedMessageBase {
public:
    explicit CountingDelayedMessage(int* deleted) : deleted_(deleted) {}
    ~CountingDelayedMessage() override { ++*deleted_; }
    void Deliver() override { ADD_FAILURE() << "delayed messages are never delivered"; }

private:
    int* deleted_;
};

TEST(GSignalRegistry, ShutdownDeletesQueuedMessagesUndeliveredAndEverySignal)
{
    int deleted = 0;
    GSignalRegistry::CreateQueue();
    GSignalRegistry::QueueDelayed(new CountingDelayedMessage(&deleted));
    GSignalRegistry::QueueDelayed(new CountingDelayedMessage(&deleted));
    GSignalRegistry::CreateQueue();  // keeps the queue it has
    EXPECT_EQ(deleted, 0);

    std::string log;
    auto survivor = std::make_unique<LoggingReceiver>("R", &log);
    survivor->Listen(kId);
    GSignalRegistry::Shutdown();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(GSignalRegistry::Find(kId), nullptr);

    // Without a queue a handed-over message is disposed of at once.
    GSignalRegistry::QueueDelayed(new CountingDelayedMessage(&deleted));
    EXPECT_EQ(deleted, 3);

    // A fresh signal has no receivers; a receiver that outlived the signals remakes them as it goes.
    GSignal<GEmptyMessage>* fresh = GSignalRegistry::GetOrCreate(kId);
    EXPECT_EQ(GSignalRegistry::Find(kId), fresh);
    fresh->Emit(GEmptyMessage());
    EXPECT_EQ(log, "");
    survivor.reset();
    EXPECT_NE(GSignalRegistry::Find(kId), nullptr);

    GSignalRegistry::CreateQueue();
    GSignalRegistry::QueueDelayed(new CountingDelayedMessage(&deleted));
    EXPECT_EQ(deleted, 3);
    GSignalRegistry::Shutdown();
    EXPECT_EQ(deleted, 4);
    GSignalRegistry::CreateQueue();
}

TEST(GSignalRegistry, AddReplacesTheSignalOfAnId)
{
    constexpr int kAdded = 7200;
    auto* first = new GSignal<GEmptyMessage>(kAdded);
    auto* second = new GSignal<GEmptyMessage>(kAdded);
    GSignalRegistry::Add(first);
    GSignalRegistry::Add(first);
    EXPECT_EQ(GSignalRegistry::GetOrCreate(kAdded), first);
    GSignalRegistry::Add(second);  // the registry owned first and disposes of it
    EXPECT_EQ(GSignalRegistry::Find(kAdded), second);
}

// A second thread changes subscriptions (taking the receiver's lock, then the signal's) while an
// emission calls a receiver that takes its own lock: the two orders must not block each other.
TEST(GSignalThreads, SubscriptionsFromAnotherThreadDuringEmissionsDoNotDeadlock)
{
    class LockingReceiver : public GReceiver<GEmptyMessage> {
    public:
        void Receive(uint32_t, const GEmptyMessage&) override
        {
            IsListening(kId);
            ++calls;
        }
        std::atomic<int> calls{0};
    };
    LockingReceiver busy;
    LockingReceiver toggled;
    busy.Listen(kId);
    toggled.Listen(kId);
    std::atomic<bool> done{false};
    std::thread other([&] {
        for (int i = 0; i < 20000; ++i) {
            toggled.Listen(kId);
            toggled.StopListening(kId);
        }
        done = true;
    });
    int emissions = 0;
    for (; !done; ++emissions)
        Emit(kId);
    other.join();
    EXPECT_EQ(busy.calls, emissions);
    EXPECT_GE(toggled.calls, emissions);
}

TEST(GSignalThreads, AnotherThreadCanListenWhileAReceiverWaitsForIt)
{
    std::string log;
    LoggingReceiver late("L", &log);
    LoggingReceiver waiting("W", &log);
    waiting.Listen(kId);
    waiting.action_ = [&] {
        std::thread other([&] {
            late.Listen(kId);
            waiting.StopListening(kId);
        });
        other.join();
    };
    Emit(kId);
    EXPECT_EQ(log, "WL");
    log.clear();
    Emit(kId);
    EXPECT_EQ(log, "L");
}

// Destroying a receiver on one thread while an emission on another is inside it waits for that call.
TEST(GSignalThreads, DestroyingAReceiverWaitsForItsCallOnAnotherThread)
{
    class SlowReceiver : public GReceiver<GEmptyMessage> {
    public:
        explicit SlowReceiver(std::atomic<int>* stage) : stage_(stage) {}
        void Receive(uint32_t, const GEmptyMessage&) override
        {
            std::atomic<int>& stage = *stage_;  // not this: the object is being destroyed meanwhile
            stage = 1;
            while (stage != 2)
                std::this_thread::yield();
            // Give the destroying thread time to return, were it not waiting for this call.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            stage = 3;
        }

    private:
        std::atomic<int>* stage_;
    };
    std::atomic<int> stage{0};
    auto* receiver = new SlowReceiver(&stage);
    receiver->Listen(kId);
    std::thread emitter([] { Emit(kId); });
    while (stage != 1)
        std::this_thread::yield();
    stage = 2;
    delete receiver;
    EXPECT_EQ(stage, 3);
    emitter.join();
}

}  // namespace
