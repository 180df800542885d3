#include "base/ipc/GIPCManager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ipc/GIPCRegistry.h"
#include "base/core/GSignal.h"
#include "IPCTestSupport.h"

namespace {

using namespace ipc_test;

void Tick()
{
    GSignalRegistry::GetOrCreate(kIdleTick)->Emit(GEmptyMessage());
}

GIPCOutgoingMessage Outgoing(int32_t pid, int32_t queueId, int32_t id, const std::string& text, bool unique = false)
{
    return GIPCOutgoingMessage{kSession, pid, queueId, id, Payload(text), unique};
}

// Logs "<name><message id>:<payload>" and runs its action once, on its first message.
class LoggingReceiver : public GIPCReceiver {
public:
    LoggingReceiver(std::string name, std::string* log) : name_(std::move(name)), log_(log) {}
    void Receive(const GIPCMessage& message) override
    {
        *log_ += name_ + std::to_string(message.GetMessageId()) + ":" + Text(message.GetPayload()) + " ";
        if (action) {
            auto run = std::move(action);
            action = nullptr;
            run();
        }
    }
    std::function<void()> action;

private:
    std::string name_;
    std::string* log_;
};

// A manager with an own queue (named after this process, so no other test run meets it) and
// receivers A, B for id 5 and C for id 6.
class ManagerDispatch : public ::testing::Test {
public:
    void SetUp() override
    {
        static int32_t nextQueueId = 500;
        queueId = ++nextQueueId;
        bool created = false;
        manager.AdoptOwnQueue(new GIPCMessageQueue(kSession, getpid(), queueId, created), queueId);
        for (char name : std::string("ABCD"))
            receivers.push_back(std::make_unique<LoggingReceiver>(std::string(1, name), &log));
        manager.AddReceiver(5, &R('A'));
        manager.AddReceiver(5, &R('B'));
        manager.AddReceiver(6, &R('C'));
    }

    LoggingReceiver& R(char name) { return *receivers[size_t(name - 'A')]; }
    void Post(int32_t id, const std::string& text)
    {
        GIPCMessageQueue target(kSession, getpid(), queueId);
        ASSERT_TRUE(target.Post(id, Payload(text)));
    }

    int32_t queueId = 0;
    std::string log;
    std::vector<std::unique_ptr<LoggingReceiver>> receivers;
    GIPCManager manager;
};

TEST_F(ManagerDispatch, EveryReceiverOfAnIdGetsEachMessageInOrder)
{
    EXPECT_TRUE(manager.IsListening(kIdleTick));
    Post(5, "a");
    Post(6, "b");
    Post(7, "nobody");
    Post(5, "c");
    Tick();
    EXPECT_EQ(log, "A5:a B5:a C6:b A5:c B5:c ");
    log.clear();
    Tick();
    EXPECT_EQ(log, "");
}

TEST_F(ManagerDispatch, ReceiversMayChangeTheTablesWhileCalled)
{
    struct Case {
        const char* what;
        std::function<void(ManagerDispatch&)> actionOfA;
        const char* expected;
    };
    const Case cases[] = {
        {"A removes itself", [](ManagerDispatch& t) { t.manager.RemoveReceiver(5, &t.R('A')); }, "A5:1 B5:1 B5:2 "},
        {"A removes B", [](ManagerDispatch& t) { t.manager.RemoveReceiver(5, &t.R('B')); }, "A5:1 A5:2 "},
        {"A adds D", [](ManagerDispatch& t) { t.manager.AddReceiver(5, &t.R('D')); }, "A5:1 B5:1 D5:1 A5:2 B5:2 D5:2 "},
        {"A adds receivers of new ids",
         [](ManagerDispatch& t) {
             for (int32_t id = 100; id < 130; ++id)
                 t.manager.AddReceiver(id, &t.R('D'));
         },
         "A5:1 B5:1 A5:2 B5:2 "},
    };
    for (const Case& c : cases) {
        R('A').action = [&] { c.actionOfA(*this); };
        Post(5, "1");
        Post(5, "2");
        Tick();
        EXPECT_EQ(log, c.expected) << c.what;
        log.clear();
        for (int32_t id = 100; id < 130; ++id)
            manager.RemoveReceiver(id, &R('D'));
        for (char name : std::string("ABCD"))
            manager.RemoveReceiver(5, &R(name));
        manager.RemoveReceiver(6, &R('C'));
        EXPECT_FALSE(manager.HasReceivers());
        receivers.clear();
        SetUp();  // fresh receivers and queue for the next case
    }
}

// The receiving program closes its queue when its last receiver goes: the rest of that tick's
// messages find nobody, and the manager stops ticking.
TEST_F(ManagerDispatch, LastReceiverLeavingDuringDispatchEndsReceiving)
{
    R('A').action = [&] {
        manager.RemoveReceiver(5, &R('A'));
        manager.RemoveReceiver(5, &R('B'));
        manager.RemoveReceiver(6, &R('C'));
        manager.CloseOwnQueue();
    };
    Post(5, "1");
    Post(6, "2");
    Tick();
    EXPECT_EQ(log, "A5:1 ");
    EXPECT_EQ(manager.GetOwnQueue(), nullptr);
    EXPECT_EQ(manager.GetOwnQueueId(), 0);
    EXPECT_FALSE(manager.IsListening(kIdleTick));
    EXPECT_THROWS_CODE(GIPCMessageQueue(kSession, getpid(), queueId), kErrShmCannotOpen);
}

TEST_F(ManagerDispatch, PendingMessagesWaitForRoomAndVanishWithTheirTarget)
{
    // Fill the own queue so that only 100 bytes stay free.
    {
        GIPCMessageQueue target(kSession, getpid(), queueId);
        GBuffer big;
        big.SetLength(GIPCMessageQueue::kMaxPayload - 100);
        ASSERT_TRUE(target.Post(9, big));
    }
    GIPCMessageQueue* own = manager.GetOwnQueue();
    GIPCMessageTable drained;
    manager.QueueOutgoing(Outgoing(getpid(), queueId, 5, std::string(200, 'x')));
    manager.QueueOutgoing(Outgoing(getpid(), 999999, 5, "gone"));
    manager.QueueOutgoing(Outgoing(getpid(), queueId, 6, "small"));
    manager.DeliverPending();
    EXPECT_EQ(manager.GetPendingCount(), 1);  // the big one waits, the one without target is dropped
    own->ReadAll(drained);
    ASSERT_EQ(drained.Count(), 2);
    EXPECT_EQ(Text(drained[1]->GetPayload()), "small");

    Tick();  // delivers, then dispatches what it delivered
    EXPECT_EQ(manager.GetPendingCount(), 0);
    EXPECT_EQ(log, "A5:" + std::string(200, 'x') + " B5:" + std::string(200, 'x') + " ");
}

TEST_F(ManagerDispatch, UniqueMessagesAreQueuedOnce)
{
    manager.QueueOutgoing(Outgoing(getpid(), queueId, 6, "same", true));
    manager.QueueOutgoing(Outgoing(getpid(), queueId, 6, "same", true));
    manager.QueueOutgoing(Outgoing(getpid(), queueId, 6, "same"));
    Tick();
    EXPECT_EQ(log, "C6:same C6:same ");
}

TEST(GIPCManager, SenderWithoutReceiversTicksOnlyWhileMessagesWait)
{
    GIPCManager manager;
    EXPECT_FALSE(manager.IsListening(kIdleTick));
    manager.QueueOutgoing(Outgoing(getpid(), 999999, 1, "x"));
    EXPECT_TRUE(manager.IsListening(kIdleTick));
    Tick();
    EXPECT_EQ(manager.GetPendingCount(), 0);
    EXPECT_FALSE(manager.IsListening(kIdleTick));
}

// The whole road: a receiver registers in the (test) registry and creates its queue; another
// process finds it there and posts through its own manager on its idle tick.
TEST(GIPCManagerRegistry, MessagesTravelBetweenProcesses)
{
    MachineWideLock machineLock;
    const pid_t target = getpid();
    Gate registered;
    // Forked before the receiving side exists, so the child holds no copy of it.
    const pid_t child = StartChild([&] {
        registered.Wait();
        GIPCManager sender;
        GIPCRegistry registry(true);
        GTable<GIPCRegistryEntry> entries;
        if (!registry.ReadEntries(entries))
            return 2;
        for (const GIPCRegistryEntry& entry : entries) {
            if (entry.processId != target)
                continue;
            sender.QueueOutgoing(Outgoing(target, entry.queueId, 10004, "event"));
            sender.QueueOutgoing(Outgoing(target, entry.queueId, 10004, ""));
        }
        Tick();
        return sender.GetPendingCount() == 0 ? 0 : 1;
    });

    std::string log;
    LoggingReceiver receiver("R", &log);
    GIPCManager manager;
    manager.AdoptRegistry(new GIPCRegistry(true));
    const int32_t queueId = manager.GetRegistry()->Register(getpid());
    ASSERT_NE(queueId, 0);
    bool created = false;
    manager.AdoptOwnQueue(new GIPCMessageQueue(kSession, getpid(), queueId, created), queueId);
    manager.AddReceiver(10004, &receiver);

    registered.Open();
    ASSERT_EQ(WaitForExit(child), 0);
    Tick();
    EXPECT_EQ(log, "R10004:event R10004: ");

    manager.RemoveReceiver(10004, &receiver);
    manager.CloseOwnQueue();
    GIPCRegistry check(true);
    GTable<GIPCRegistryEntry> entries;
    ASSERT_TRUE(check.ReadEntries(entries));
    EXPECT_TRUE(entries.IsEmpty());
}

TEST(GIPCManager, InstanceIsCountedAcrossStarts)
{
    GIPCManager* const before = GIPCManager::GetInstance();
    GIPCManager::CreateInstance();
    GIPCManager* const made = GIPCManager::GetInstance();
    ASSERT_NE(made, nullptr);
    GIPCManager::CreateInstance();
    EXPECT_EQ(GIPCManager::GetInstance(), made);
    GIPCManager::DestroyInstance();
    EXPECT_EQ(GIPCManager::GetInstance(), made);
    GIPCManager::DestroyInstance();
    EXPECT_EQ(GIPCManager::GetInstance(), before);
}

}  // namespace
