#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "AgentPayload.h"
#include "AgentProcessSupport.h"
#include "GIPCMessageQueue.h"
#include "GIPCRegistry.h"
#include "GsaaIPCReceiver.h"
#include "LoopbackHttpRecorder.h"
#include "UsageAgentTestSupport.h"

using namespace usageagent_test;

namespace {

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
        ASSERT_TRUE(Eventually([this] { return Contains(Received(), "\"kind\":\"start\""); }));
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
    EXPECT_TRUE(Eventually([this] {
        return StoreRecords(Store()) == std::vector<std::string>{"event|Jobs|Submitted|-|-", "property|-|-|3|Pro"};
    })) << "recorded, not sent before the stop";
    EXPECT_FALSE(Contains(Received(), "Submitted"));

    ASSERT_EQ(Send(agent.Pid(), kTrackerStop), 0);
    ASSERT_EQ(Send(agent.Pid(), kAgentQuit), 0);
    EXPECT_EQ(agent.WaitForExit(), 0);
    const std::string received = Received();
    EXPECT_TRUE(Contains(received, "\"category\":\"Jobs\",\"name\":\"Submitted\"")) << received;
    EXPECT_TRUE(Contains(received, "\"index\":3,\"value\":\"Pro\"")) << received;
    EXPECT_TRUE(Contains(received, "\"kind\":\"stop\"")) << received;
    EXPECT_TRUE(Contains(received, "\"id\":\"BR-7\",\"version\":\"5.1\",\"build\":\"1234\",\"edition\":\"Pro\"")) << received;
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
        EXPECT_TRUE(Eventually([&queue] { return queue.End() == 8; })) << c.name << ": the queue is emptied";
        EXPECT_EQ(waitpid(agent.Pid(), nullptr, WNOHANG), 0) << c.name << ": the agent runs on";
    }
    ASSERT_EQ(Send(agent.Pid(), kAgentQuit), 0);
    EXPECT_EQ(agent.WaitForExit(), 0);
    EXPECT_TRUE(Contains(Received(), "\"name\":\"Before damage\""));
}

}  // namespace
