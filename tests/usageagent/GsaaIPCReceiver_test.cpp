#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "usageagent/AgentPayload.h"
#include "AgentProcessSupport.h"
#include "base/messages/GException.h"
#include "base/ipc/GIPCManager.h"
#include "base/ipc/GIPCRegistry.h"
#include "base/ipc/GIPCSharedSegment.h"
#include "base/ipc/GSessionInfo.h"
#include "base/ipc/GSharedMemory.h"
#include "base/core/GSignal.h"
#include "usageagent/GsaTracker.h"
#include "usageagent/GsaaIPCReceiver.h"
#include "UsageAgentTestSupport.h"

using namespace usageagent_test;

namespace {

GBuffer Payload(const std::string& text)
{
    return EncodeAgentPayload(GBuffer(text.data(), int32_t(text.size())));
}

std::string Configuration(const std::string& storePath)
{
    return "#BEGINDICT\r\"2\" \"BR-7\"\r\"0\" \"5.1\"\r\"4\" \"" + storePath + "\"\r#ENDDICT\r";
}

class GsaaIPCReceiverTest : public LibraryTest {
protected:
    void SetUp() override { receiver_ = std::make_unique<GsaaIPCReceiver>(&running_); }
    void TearDown() override { receiver_.reset(); }

    void PostRaw(int32_t id, const GBuffer& payload) { receiver_->Receive(GIPCMessage(0, id, payload)); }
    void Post(int32_t id, const std::string& text = "") { PostRaw(id, Payload(text)); }

    RegistryLock lock_;
    TempFolder folder_;
    bool running_ = true;
    std::unique_ptr<GsaaIPCReceiver> receiver_;
};

TEST_F(GsaaIPCReceiverTest, MessagesBeforeTheFirstConfigurationChangeNothing)
{
    Post(kTrackerStart);
    Post(kTrackerPrivacyMode, "2");
    Post(kTrackerEvent, "\"a\" \"b\"");
    Post(kTrackerCustomProperty, "\"1\" \"b\"");
    Post(kTrackerStop);
    EXPECT_EQ(GetTracker(), nullptr);
    EXPECT_TRUE(running_);
}

TEST_F(GsaaIPCReceiverTest, PrivacyModeTextsDecideWhetherTrackingStarts)
{
    struct Case {
        const char* name;
        GBuffer payload;
        bool started;
    } const cases[] = {
        {"2", Payload("2"), true},
        {"leading blank", Payload(" 2"), true},
        {"trailing junk", Payload("2x"), true},
        {"1", Payload("1"), true},
        {"empty", Payload(""), false},
        {"0", Payload("0"), false},
        {"5", Payload("5"), false},
        {"-1", Payload("-1"), false},
        {"payload that does not decode", GBuffer("2"), false},
    };
    for (const Case& c : cases) {
        Post(kTrackerInit);  // an empty configuration still makes a tracker, in mode 0
        PostRaw(kTrackerPrivacyMode, c.payload);
        Post(kTrackerStart);
        ASSERT_NE(GetTracker(), nullptr);
        EXPECT_EQ(GetTracker()->IsStarted(), c.started) << c.name;
    }
}

TEST_F(GsaaIPCReceiverTest, UsageReachesTheClientInTheMessagesOrder)
{
    const std::string store = folder_ / "usage.db";
    Post(kTrackerInit, Configuration(store));
    Post(kTrackerPrivacyMode, "2");
    Post(kTrackerStart);
    Post(kTrackerEvent, "\"Jobs\" \"Submitted\"");
    Post(kTrackerCustomProperty, "\"3\" \"Pro\"");
    PostRaw(kTrackerEvent, GBuffer("not hex"));  // acts as an empty payload
    Post(kTrackerStop);
    Post(kTrackerEvent, "\"Jobs\" \"Late\"");  // stopped: not passed on
    EXPECT_EQ(StoreRecords(store), (std::vector<std::string>{"start|-|-|-|-", "event|Jobs|Submitted|-|-",
                                                             "property|-|-|3|Pro", "event|||-|-", "stop|-|-|-|-"}));
    EXPECT_TRUE(running_);
}

// The new tracker initialises the client before the old one stops it.
TEST_F(GsaaIPCReceiverTest, ANewConfigurationReplacesTheTrackerAfterItIsBuilt)
{
    const std::string first = folder_ / "first.db";
    const std::string second = folder_ / "second.db";
    Post(kTrackerInit, Configuration(first));
    Post(kTrackerPrivacyMode, "2");
    Post(kTrackerStart);
    GsaTracker* const old = GetTracker();
    Post(kTrackerInit, Configuration(second));
    EXPECT_NE(GetTracker(), old);
    EXPECT_FALSE(GetTracker()->IsStarted());
    Post(kTrackerStart);
    EXPECT_FALSE(GetTracker()->IsStarted()) << "a new tracker begins in mode 0";
    // The old tracker's stop came after the new configuration took the client to mode 2, which
    // records nothing; stopped first, it would have left a stop record in the first store.
    EXPECT_EQ(StoreRecords(first), std::vector<std::string>{"start|-|-|-|-"});
    EXPECT_TRUE(StoreRecords(second).empty());
}

TEST_F(GsaaIPCReceiverTest, QuitClearsTheRunFlagWhateverItsPayload)
{
    PostRaw(kAgentQuit, GBuffer("\x01junk"));
    EXPECT_FALSE(running_);
}

TEST_F(GsaaIPCReceiverTest, ReceivesFromItsQueueAndWithdrawsWhenDestroyed)
{
    GIPCManager* manager = GIPCManager::GetInstance();
    const std::vector<int32_t> queues = RegisteredQueues(getpid());
    ASSERT_EQ(queues, std::vector<int32_t>{manager->GetOwnQueueId()});
    {
        GIPCMessageQueue queue(GSessionInfo::GetInstance()->GetSessionId(), getpid(), queues[0]);
        ASSERT_TRUE(queue.Post(kAgentQuit, Payload("")));
    }
    GSignalRegistry::GetOrCreate(kIdleTick)->Emit(GEmptyMessage());
    EXPECT_FALSE(running_);

    receiver_.reset();
    EXPECT_FALSE(manager->HasReceivers());
    EXPECT_EQ(manager->GetOwnQueue(), nullptr);
    EXPECT_TRUE(RegisteredQueues(getpid()).empty());
    EXPECT_TRUE(QueueObjects(getpid()).empty());
}

// A registration that fails on the registry or on the queue leaves nothing of itself behind.
class GsaaIPCReceiverRegistration : public LibraryTest {
protected:
    // Constructs a receiver; the code of the GException it throws, 0 for none.
    static int32_t RegistrationError()
    {
        bool running = true;
        try {
            GsaaIPCReceiver receiver(&running);
        } catch (const GException& e) {
            return e.GetCode();
        }
        return 0;
    }
    static void ExpectNothingLeft()
    {
        GIPCManager* manager = GIPCManager::GetInstance();
        EXPECT_FALSE(manager->HasReceivers());
        EXPECT_EQ(manager->GetRegistry(), nullptr);
        EXPECT_EQ(manager->GetOwnQueue(), nullptr);
        EXPECT_TRUE(RegisteredQueues(getpid()).empty());
    }
    static void SetWord(GIPCSharedSegment& segment, int32_t offset, int32_t value)
    {
        GIPCSharedSegment::Hold hold(segment);
        segment.SetCursor(offset);
        segment.WriteInt(value);
    }
    // The queue id the registry will draw next, as its registration draws it.
    static int32_t NextQueueId(GIPCSharedSegment& registry)
    {
        unsigned state = 0;
        {
            GIPCSharedSegment::Hold hold(registry);
            registry.SetCursor(4);
            state = unsigned(registry.ReadInt()) + 1;
        }
        const std::vector<int32_t> used = AllRegisteredQueues();
        for (;;) {
            int32_t id;
            do {
                id = rand_r(&state);
            } while (id == 0);
            if (std::find(used.begin(), used.end(), id) == used.end())
                return id;
        }
    }

    RegistryLock lock_;
};

TEST_F(GsaaIPCReceiverRegistration, ThatFailsLeavesNothingBehind)
{
    GSharedMemory::PurgeDeadProcesses(GBuffer("/TmrShDGIPC"));
    if (access("/dev/shm/TmrShDGIPC", F_OK) == 0)
        GTEST_SKIP() << "another process uses the registry; damaging it would disturb that process";
    GIPCRegistry keeper(false);
    GIPCSharedSegment registry(GBuffer(), GBuffer("GIPC"));

    SetWord(registry, 0, 2);  // a registry of another version
    EXPECT_EQ(RegistrationError(), kErrIPCUnknownVersion);
    SetWord(registry, 0, 1);
    ExpectNothingLeft();

    // A queue of another version under the name the registration is about to choose: it fails
    // after the registry entry was written.
    bool created = false;
    GIPCSharedSegment queue(GBuffer(), GIPCMessageQueue::MakeName(getpid(), NextQueueId(registry)).GetBuffer(),
                            GIPCMessageQueue::kDataSize, created, {2, 8});
    ASSERT_TRUE(created);
    EXPECT_EQ(RegistrationError(), kErrIPCUnknownVersion);
    ExpectNothingLeft();
}

}  // namespace
