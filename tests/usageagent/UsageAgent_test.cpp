#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "usageagent/AgentPayload.h"
#include "AgentProcessSupport.h"
#include "base/ipc/GIPCMessageQueue.h"
#include "base/ipc/GIPCRegistry.h"
#include "usageagent/GsaaIPCReceiver.h"
#include "LoopbackHttpRecorder.h"
#include "UsageAgentTestSupport.h"
#include "tests/support/Polling.h"

using namespace usageagent_test;

namespace {

using test_support::WaitUntil;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// UsageAgent as a real process, with the sender tool, a loopback recorder as the analytics service
// and the registry every process shares.
class UsageAgentProcess : public LibraryTest {
protected:
    std::string Configuration() const
    {
        return "#BEGINDICT\r\"0\" \"5.1\"\r\"1\" \"1234\"\r\"2\" \"BR-7\"\r\"3\" \"" + recorder_.Url("/usage") +
               "\"\r\"4\" \"" + Store() + "\"\r\"5\" \"Pro\"\r\"6\" \"de\"\r#ENDDICT\r";
    }
    std::string Store() const { return home_ / "usage.db"; }
    // Everything the analytics service received.
    std::string Received() const
    {
        std::string bodies;
        for (const RecordedRequest& request : recorder_.Requests())
            bodies += request.body + "\n";
        return bodies;
    }
    // Configured, in privacy mode 2 (everything is recorded and sent) and started.
    void StartTracking(const AgentProcess& agent)
    {
        ASSERT_EQ(Send(agent.Pid(), kTrackerInit, Configuration()), 0);
        ASSERT_EQ(Send(agent.Pid(), kTrackerPrivacyMode, "2"), 0);
        ASSERT_EQ(Send(agent.Pid(), kTrackerStart), 0);
        ASSERT_TRUE(WaitUntil([this] { return Contains(Received(), "\"kind\":\"start\""); }, 10000));
    }
    bool LeftNothingBehind(pid_t pid) { return RegisteredQueues(pid).empty() && QueueObjects(pid).empty(); }

    RegistryLock lock_;
    TempFolder home_;
    LoopbackHttpRecorder recorder_;
};

TEST_F(UsageAgentProcess, ForwardsUsageUntilQuitAndLeavesNothingBehind)
{
    AgentProcess agent(home_.Path());
    ASSERT_TRUE(agent.WaitUntilRegistered());
    EXPECT_EQ(QueueObjects(agent.Pid()).size(), 2u) << "the queue and its lock";
    StartTracking(agent);
    ASSERT_EQ(Send(agent.Pid(), kTrackerEvent, "\"Jobs\" \"Submitted\""), 0);
    ASSERT_EQ(Send(agent.Pid(), kTrackerCustomProperty, "\"3\" \"Pro\""), 0);
    EXPECT_TRUE(WaitUntil(
        [this] {
            return StoreRecords(Store()) == std::vector<std::string>{"event|Jobs|Submitted|-|-", "property|-|-|3|Pro"};
        },
        10000))
        << "recorded, not sent before the stop";
    EXPECT_FALSE(Contains(Received(), "Submitted"));

    ASSERT_EQ(Send(agent.Pid(), kTrackerStop), 0);
    ASSERT_EQ(Send(agent.Pid(), kAgentQuit), 0);
    EXPECT_EQ(agent.WaitForExit(), 0);
    const std::string received = Received();
    EXPECT_TRUE(Contains(received, "\"category\":\"Jobs\",\"name\":\"Submitted\"")) << received;
    EXPECT_TRUE(Contains(received, "\"index\":3,\"value\":\"Pro\"")) << received;
    EXPECT_TRUE(Contains(received, "\"kind\":\"stop\"")) << received;
    EXPECT_TRUE(Contains(received, "\"id\":\"BR-7\",\"version\":\"5.1\",\"build\":\"1234\",\"edition\":\"Pro\""))
        << received;
    EXPECT_TRUE(StoreRecords(Store()).empty()) << "sent records leave the store";
    EXPECT_TRUE(LeftNothingBehind(agent.Pid()));
}

// The quit message ends the loop only after the pass that read it.
TEST_F(UsageAgentProcess, HandlesMessagesReadTogetherWithTheQuit)
{
    AgentProcess agent(home_.Path());
    ASSERT_TRUE(agent.WaitUntilRegistered());
    StartTracking(agent);
    AgentQueue queue(agent.Pid(), RegisteredQueues(agent.Pid()).at(0));
    queue.Write(AgentQueue::Record(kAgentQuit, GBuffer()) +
                AgentQueue::Record(kTrackerEvent, EncodeAgentPayload(GBuffer("\"Jobs\" \"After quit\""))));
    EXPECT_EQ(agent.WaitForExit(), 0);
    EXPECT_TRUE(Contains(Received(), "\"name\":\"After quit\"")) << "sent by the stop at shut-down";
    EXPECT_TRUE(LeftNothingBehind(agent.Pid()));
}

// With other programs holding the registry, and alone: then opening the registry drops the dead
// entry (and the emptied registry), so the queue is found by its name, not through the registry.
TEST_F(UsageAgentProcess, PurgesAKilledAgentOnTheNextStart)
{
    for (const bool lone : {false, true}) {
        SCOPED_TRACE(lone ? "lone agent" : "registry kept open");
        auto keeper = lone ? nullptr : std::make_unique<GIPCRegistry>(false);
        AgentProcess killed(home_.Path());
        ASSERT_TRUE(killed.WaitUntilRegistered());
        const pid_t killedPid = killed.Pid();
        killed.Kill();
        ASSERT_EQ(QueueObjects(killedPid).size(), 2u) << "a killed agent cannot withdraw";
        if (!lone) {  // a lone agent's entry goes with the next look at the registry
            ASSERT_EQ(RegisteredQueues(killedPid).size(), 1u);
        }

        AgentProcess next(home_.Path());
        ASSERT_TRUE(next.WaitUntilRegistered());
        EXPECT_TRUE(RegisteredQueues(killedPid).empty());
        EXPECT_TRUE(QueueObjects(killedPid).empty()) << "the queue's data and lock objects";
        ASSERT_EQ(Send(next.Pid(), kAgentQuit), 0);
        EXPECT_EQ(next.WaitForExit(), 0);
        EXPECT_TRUE(LeftNothingBehind(next.Pid()));
    }
    // The registry's lock counts its users, and a killed one never leaves: tidy up what it held.
    if (access("/dev/shm/TmrShDGIPC", F_OK) != 0)
        shm_unlink("/TmrShLGIPC");
}

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

GBuffer EventPayload(const std::string& category, int number)
{
    return EncodeAgentPayload(GBuffer(("\"" + category + "\" \"" + std::to_string(number) + "\"").c_str()));
}

// The service takes the connection and never answers: the start's synchronisation waits beside the
// loop, which reads on at its pace, so no event meets a full queue or waits for the service.
TEST_F(UsageAgentProcess, ReadsOnWhileTheServiceNeverAnswers)
{
    recorder_.SetSilent();
    AgentProcess agent(home_.Path(), AgentProcess::Build::ShortWaits);
    ASSERT_TRUE(agent.WaitUntilRegistered());
    ASSERT_EQ(Send(agent.Pid(), kTrackerInit, Configuration()), 0);
    ASSERT_EQ(Send(agent.Pid(), kTrackerPrivacyMode, "2"), 0);
    ASSERT_EQ(Send(agent.Pid(), kTrackerStart), 0);
    GIPCMessageQueue queue(-1, agent.Pid(), RegisteredQueues(agent.Pid()).at(0));
    constexpr int kEvents = 300;  // three seconds at 100 per second
    std::map<std::string, int64_t> posted;
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kEvents; ++i) {
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(10 * i));
        posted[std::to_string(i)] = NowMs();
        ASSERT_TRUE(queue.Post(kTrackerEvent, EventPayload("Load", i))) << "event " << i << " met a full queue";
    }
    ASSERT_TRUE(WaitUntil([this] { return StoredEventTimes(Store()).size() == size_t(kEvents); }, 5000));
    int64_t slowest = 0;
    for (const auto& [name, time] : StoredEventTimes(Store()))
        slowest = std::max(slowest, time - posted.at(name));
    EXPECT_LT(slowest, 1000) << "milliseconds from post to store";

    const auto quitting = std::chrono::steady_clock::now();
    ASSERT_EQ(Send(agent.Pid(), kAgentQuit), 0);
    EXPECT_EQ(agent.WaitForExit(30), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - quitting, std::chrono::seconds(6)) << "the stop stays bounded";
}

// Each pass commits the events it read; a kill right after loses none, and the next run sends them.
TEST_F(UsageAgentProcess, KeepsCommittedEventsThroughAKill)
{
    constexpr int kEvents = 200;
    recorder_.SetResponder([](const RecordedRequest&) { return LoopbackHttpRecorder::Answer(500); });
    {
        AgentProcess killed(home_.Path());
        ASSERT_TRUE(killed.WaitUntilRegistered());
        StartTracking(killed);
        GIPCMessageQueue queue(-1, killed.Pid(), RegisteredQueues(killed.Pid()).at(0));
        for (int i = 0; i < kEvents; ++i)
            ASSERT_TRUE(queue.Post(kTrackerEvent, EventPayload("Burst", i)));
        ASSERT_TRUE(WaitUntil([this] { return StoredEventTimes(Store()).size() == size_t(kEvents); }, 10000));
        killed.Kill();
    }
    EXPECT_EQ(StoredEventTimes(Store()).size(), size_t(kEvents)) << "after the kill";

    recorder_.SetResponder([](const RecordedRequest&) { return LoopbackHttpRecorder::Answer(200); });
    AgentProcess next(home_.Path());
    ASSERT_TRUE(next.WaitUntilRegistered());
    StartTracking(next);
    ASSERT_EQ(Send(next.Pid(), kTrackerStop), 0);
    ASSERT_EQ(Send(next.Pid(), kAgentQuit), 0);
    EXPECT_EQ(next.WaitForExit(), 0);
    const std::string received = Received();
    for (int i = 0; i < kEvents; ++i)
        EXPECT_TRUE(Contains(received, "\"category\":\"Burst\",\"name\":\"" + std::to_string(i) + "\"")) << i;
    EXPECT_TRUE(StoredEventTimes(Store()).empty());
}

TEST_F(UsageAgentProcess, ReadsOnAfterADamagedQueue)
{
    AgentProcess agent(home_.Path());
    ASSERT_TRUE(agent.WaitUntilRegistered());
    StartTracking(agent);
    AgentQueue queue(agent.Pid(), RegisteredQueues(agent.Pid()).at(0));
    const GBuffer event = AgentQueue::Record(kTrackerEvent, EncodeAgentPayload(GBuffer("\"Jobs\" \"Before damage\"")));
    const GBuffer quit = AgentQueue::Record(kAgentQuit, GBuffer());
    struct Case {
        const char* name;
        GBuffer records;
        int32_t end;
    } const cases[] = {
        {"end beyond the data area", quit, 40000},
        {"end before the records", quit, 2},
        {"end inside a record", quit, 12},
        {"record running past the end", AgentQueue::Words({1, 100000, 1, kAgentQuit, 0}), 28},
        {"rest size too small", AgentQueue::Words({1, 4, 1, kAgentQuit, 0}), 28},
        {"negative payload length", AgentQueue::Words({1, 12, 1, kAgentQuit, -5}), 28},
        {"payload longer than its record", AgentQueue::Words({1, 12, 1, kAgentQuit, 1000}), 28},
        {"a good record before the damage", event + AgentQueue::Words({1, 100000, 1, kAgentQuit, 0}),
         8 + event.GetLength() + 20},
    };
    for (const Case& c : cases) {
        queue.Write(c.records, c.end);
        EXPECT_TRUE(WaitUntil([&queue] { return queue.End() == 8; }, 10000)) << c.name << ": the queue is emptied";
        EXPECT_EQ(waitpid(agent.Pid(), nullptr, WNOHANG), 0) << c.name << ": the agent runs on";
    }
    ASSERT_EQ(Send(agent.Pid(), kAgentQuit), 0);
    EXPECT_EQ(agent.WaitForExit(), 0);
    EXPECT_TRUE(Contains(Received(), "\"name\":\"Before damage\""));
}

}  // namespace
