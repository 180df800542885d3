// Tests of network messaging and the message broadcaster, run in network namespaces of their own
// with a foreign sender in a second namespace.
#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "base/core/GBuffer.h"
#include "network/core/GNFactory.h"
#include "network/messaging/GNIPWorksUDPClientImp.h"
#include "network/core/GNNetwork.h"
#include "network/messaging/GNNetworkMessaging.h"
#include "tests/network/support/OwnNetwork.h"
#include "network/messaging/PNMacIPWorksMessageSendBroadCastImp.h"
#include "MessagingTestSupport.h"

using namespace network_test;

namespace {

using messaging_test::Message;

// Inside a namespace of the test's own nobody else listens, so one port serves.
constexpr uint16_t kPort = 47001;
// A received message reaches the store within about 2 seconds.
constexpr int kDeliveryWaitMs = 2000;

int ThreadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// A program in the peer namespace that listens on the port and broadcasts formatted messages.
struct ForeignSender {
    MessageCollector collector;
    std::unique_ptr<GNUDPClientImp> client;

    explicit ForeignSender(OwnNetwork& network)
    {
        network.EnterPeer();
        client.reset(GNGetFactory()->CreateUDPClient(nullptr, kPort, GBuffer("255.255.255.255"), kPort, &collector));
        client->Activate();
        network.EnterMain();
    }
    void Send(int32_t type, int32_t id, const char* body = "")
    {
        int32_t length = 0;
        const std::unique_ptr<char[]> text = GNFormatNetworkMessage(Message(type, id, body), length);
        client->Send(text.get(), length);
    }
};

bool AwaitMessage(PNMacMessageSendBroadCastImp& broadcaster, GNetworkMessage& out, int32_t type, int32_t id)
{
    return WaitUntil([&] { return broadcaster.Receive(out, type, id); }, kDeliveryWaitMs);
}

}  // namespace

TEST(GNNetworkMessaging, APortStartsABroadcasterAndPortZeroNone)
{
    RUN_IN_OWN_NETWORK([](OwnNetwork&) {
        Failures f;
        f.Expect(GNNetworkInit(0), "port 0 starts");
        f.Expect(GNIsNetworkMessagingStarted() && !GNGetMessageBroadcaster(), "port 0 makes no broadcaster");
        GNNetworkTerminate();

        f.Expect(GNNetworkInit(kPort), "a port starts messaging");
        PNMacMessageSendBroadCastImp* broadcaster = GNGetMessageBroadcaster();
        f.Expect(broadcaster != nullptr, "a port makes a broadcaster");
        f.Expect(GNStartNetworkMessaging(kPort + 1) && GNGetMessageBroadcaster() == broadcaster,
                 "a second start changes nothing");
        // Activating an active broadcaster starts no second task.
        const int threads = ThreadCount();
        f.Expect(broadcaster && broadcaster->SetActive(true) == 0, "activating again returns 0");
        f.Expect(ThreadCount() == threads, "no second polling task");
        GNNetworkTerminate();
        f.Expect(!GNIsNetworkMessagingStarted() && !GNGetMessageBroadcaster(), "the stop deletes it");

        // A port that another socket holds: the start reports failure, the stop still balances it.
        const int holder = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(kPort);
        bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        f.Expect(!GNNetworkInit(kPort), "a port that cannot be bound is reported");
        f.Expect(GNGetMessageBroadcaster() != nullptr, "the inactive broadcaster stays");
        GNNetworkTerminate();
        close(holder);
        f.Expect(GNNetworkStartCount() == 0 && !GNGetMessageBroadcaster(), "the kit is stopped");
        return f.text;
    });
}

TEST(GNNetworkMessaging, TheBroadcasterKeepsSubscribedForeignMessagesAndDropsItsOwn)
{
    RUN_IN_OWN_NETWORK(
        [](OwnNetwork& network) {
            Failures f;
            const KitStarted kit;
            std::unique_ptr<PNMacMessageSendBroadCastImp> broadcaster(
                GNGetFactory()->CreateMessageSendBroadCast(kPort));
            // Wake-ups closer together than the shipped interval, so that each wait below is short.
            static_cast<PNMacIPWorksMessageSendBroadCastImp&>(*broadcaster).SetTickInterval(5);
            f.Expect(broadcaster->SetActive(true) == 0, "the broadcaster activates");
            ForeignSender peer(network);
            broadcaster->Subscribe(5);
            broadcaster->Subscribe(7);
            broadcaster->Subscribe(7);
            broadcaster->Unsubscribe(7);
            broadcaster->Unsubscribe(8);

            // One socket receives in order: when the last arrives, the earlier ones were handled.
            peer.Send(6, 1, "unsubscribed");
            peer.Send(7, 1, "still subscribed");
            peer.Send(5, 1, "last");
            GNetworkMessage out;
            f.Expect(AwaitMessage(*broadcaster, out, 5, 1), "a subscribed foreign message is kept");
            f.Expect(out.Body() == "last" && out.SenderAddress() == OwnNetwork::kPeerAddress, "its body and sender");
            f.Expect(broadcaster->Receive(out, 7, 1), "one unsubscription of two leaves the type subscribed");
            broadcaster->Subscribe(6);
            f.Expect(!broadcaster->Receive(out, 6, 1), "a dropped message stays dropped");

            // Its own broadcast goes out but is not kept while own messages are refused.
            broadcaster->Send(Message(5, 2, "own"));
            peer.Send(5, 3, "after own");
            f.Expect(AwaitMessage(*broadcaster, out, 5, 3), "the foreign message after the own one is kept");
            f.Expect(!broadcaster->Receive(out, 5, 2), "the own message was dropped");
            // The foreign program also hears its own broadcasts; it looks for the broadcaster's.
            const auto heardOwn = [&] {
                peer.client->ProcessEvents();
                for (const GNetworkMessage& message : peer.collector.messages)
                    if (message.Body() == "own" && message.SenderAddress() == OwnNetwork::kMainAddress)
                        return true;
                return false;
            };
            f.Expect(WaitUntil(heardOwn, 2000),
                     "the broadcast reached the other namespace from the broadcaster's address");

            broadcaster->SetReceiveOwnMessages(true);
            broadcaster->Send(Message(5, 4, "own kept"));
            f.Expect(AwaitMessage(*broadcaster, out, 5, 4), "own messages are kept when asked");

            // Deactivation ends the task within a tick and the destruction resets the shared state.
            const auto start = std::chrono::steady_clock::now();
            f.Expect(broadcaster->SetActive(false) == 0, "deactivation succeeds");
            f.Expect(std::chrono::steady_clock::now() - start < std::chrono::seconds(1), "deactivation is prompt");
            broadcaster->Send(Message(5, 5, "kept for the check"));
            broadcaster.reset();
            std::unique_ptr<PNMacMessageSendBroadCastImp> next(GNGetFactory()->CreateMessageSendBroadCast(kPort));
            next->SetActive(true);
            peer.Send(5, 6, "not subscribed any more");
            peer.Send(-1, 0, "");
            // A message subscribed anew, sent last: once it is kept, the ones before were handled.
            next->Subscribe(9);
            peer.Send(9, 1, "marker");
            GNetworkMessage none;
            f.Expect(AwaitMessage(*next, none, 9, 1), "the marker after them is kept");
            f.Expect(!next->Receive(none, 5, 6), "subscriptions end with the broadcaster");
            return f.text;
        },
        true);
}

// A steady 1,000 messages a second of several types, with every type subscribed through -1: none
// is lost and none waits long before it can be fetched. The sending and fetching get all the time
// a loaded machine needs; what is measured is what each message waited.
TEST(GNNetworkMessaging, ASteadyStreamIsKeptWholeAndPromptly)
{
    RUN_IN_OWN_NETWORK(
        [](OwnNetwork& network) {
            constexpr int kMessages = 3000;
            constexpr int kTypes = 10;
            Failures f;
            const KitStarted kit;
            std::unique_ptr<PNMacMessageSendBroadCastImp> broadcaster(
                GNGetFactory()->CreateMessageSendBroadCast(kPort));
            f.Expect(broadcaster->SetActive(true) == 0, "the broadcaster activates");
            broadcaster->Subscribe(-1);
            ForeignSender peer(network);

            // Each body holds the moment it was sent; the sender keeps to one message a millisecond.
            using Clock = std::chrono::steady_clock;
            std::atomic<bool> allSent{false};
            std::thread sender([&] {
                const Clock::time_point start = Clock::now();
                for (int i = 0; i < kMessages; ++i) {
                    std::this_thread::sleep_until(start + std::chrono::milliseconds(i));
                    const auto sent =
                        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
                    peer.Send(1 + i % kTypes, 0, std::to_string(sent.count()).c_str());
                }
                allSent = true;
            });
            int kept = 0;
            int64_t longestWaitMs = 0;
            // Fetching goes on while messages are sent and for a while after the last one came.
            Clock::time_point lastKept = Clock::now();
            while (kept < kMessages && !(allSent && Clock::now() - lastKept > std::chrono::seconds(10))) {
                GNetworkMessage out;
                bool any = false;
                for (int type = 1; type <= kTypes; ++type) {
                    while (broadcaster->Receive(out, type, 0)) {
                        any = true;
                        ++kept;
                        const auto now =
                            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
                        longestWaitMs = std::max<int64_t>(longestWaitMs, (now.count() - std::stoll(out.Body())) / 1000);
                    }
                }
                if (any)
                    lastKept = Clock::now();
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            sender.join();
            f.Expect(kept == kMessages,
                     "every message is kept (" + std::to_string(kept) + " of " + std::to_string(kMessages) + ")");
            f.Expect(longestWaitMs < kDeliveryWaitMs,
                     "no message waits long (the longest " + std::to_string(longestWaitMs) + " ms)");
            return f.text;
        },
        true);
}
