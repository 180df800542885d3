// Tests of the UDP client and the request/reply server, run in network namespaces of their own:
// replies go to each sender, other datagrams reach no handler, a new port really rebinds, and a
// busy listener holds the client only for a bounded time.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/core/GBuffer.h"
#include "network/core/GNFactory.h"
#include "network/messaging/GNIPWorksUDPClientImp.h"
#include "network/messaging/GNIPWorksUDPServerImp.h"
#include "network/core/GNNetwork.h"
#include "tests/network/support/OwnNetwork.h"

using namespace network_test;

namespace {

constexpr int32_t kNoReplyType = 9;
constexpr int32_t kHeaderOnlyType = 3;

// Answers type t with type t + 100, the same id and "re:" + body; type 3 with a bare header; type 9
// not at all.
class EchoHandler : public GNUDPRequestHandler {
public:
    bool HandleRequest(const GNetworkMessage& request, GNetworkMessage& reply) override
    {
        requests.push_back(request);
        if (request.GetType() == kNoReplyType)
            return false;
        reply.SetTypeAndId(request.GetType() + 100, request.GetId());
        if (request.GetType() != kHeaderOnlyType)
            reply.SetBody(("re:" + request.Body()).c_str());
        return true;
    }
    std::vector<GNetworkMessage> requests;
};

// Looks at every message and takes none.
class DecliningHandler : public GNUDPMessageHandler {
public:
    bool HandleMessage(const GNetworkMessage&) override
    {
        ++seen;
        return false;
    }
    int seen = 0;
};

class CountingNotifier : public GNUDPClientNotifier {
public:
    void MessageReceived() override { ++calls; }
    int calls = 0;
};

std::string WireOf(int32_t type, int32_t id, const std::string& body)
{
    GNetworkMessage message(type, id);
    message.SetBody(body.c_str());
    int32_t length = 0;
    const std::unique_ptr<char[]> text = GNFormatNetworkMessage(message, length);
    return std::string(text.get(), size_t(length));
}

struct Client {
    MessageCollector collector;
    std::unique_ptr<GNIPWorksUDPClientImp> imp;

    // Messages go to the handler when one is given, else to the collector.
    Client(const char* host, int32_t port, GNUDPClientListener* listener = nullptr,
           GNUDPMessageHandler* handler = nullptr)
        : imp(static_cast<GNIPWorksUDPClientImp*>(
              GNGetFactory()->CreateUDPClient(listener, 0, GBuffer(host), port, handler ? handler : &collector)))
    {
    }
    int32_t Send(const std::string& bytes) { return imp->Send(bytes.data(), int32_t(bytes.size())); }
    bool AwaitMessages(size_t count, int ms)
    {
        return WaitUntil(
            [&] {
                imp->ProcessEvents();
                return collector.messages.size() >= count;
            },
            ms);
    }
};

std::unique_ptr<GNIPWorksUDPServerImp> MakeServer(GNUDPRequestHandler* handler)
{
    return std::unique_ptr<GNIPWorksUDPServerImp>(
        static_cast<GNIPWorksUDPServerImp*>(GNGetFactory()->CreateUDPServer(handler)));
}

// A listening echo server, and a listener with a counting notifier for a client of it.
struct ListenedExchange {
    EchoHandler handler;
    std::unique_ptr<GNIPWorksUDPServerImp> server = MakeServer(&handler);
    CountingNotifier notifier;
    GNUDPClientListener listener;

    ListenedExchange()
    {
        server->Listen(0);
        listener.notifier = &notifier;
    }
};

bool Serve(GNIPWorksUDPServerImp& server, const EchoHandler& handler, size_t count)
{
    return WaitUntil(
        [&] {
            server.ProcessEvents();
            return handler.requests.size() >= count;
        },
        2000);
}

}  // namespace

TEST(GNUDPExchange, TheServerAnswersEachSenderAndIgnoresOtherDatagrams)
{
    RUN_IN_OWN_NETWORK(
        [](OwnNetwork& network) {
            Failures f;
            const KitStarted kit;
            EchoHandler handler;
            auto server = MakeServer(&handler);
            f.Expect(server->Listen(0), "the server listens");
            const int32_t port = server->GetLocalPort();

            Client local(OwnNetwork::kMainAddress, port);
            f.Expect(local.imp->Activate() && local.imp->IsActive(), "the local client activates");
            f.Expect(local.imp->Activate(), "activating an active client succeeds");
            network.EnterPeer();
            Client foreign(OwnNetwork::kMainAddress, port);  // its port lives in the peer namespace
            f.Expect(foreign.imp->Activate(), "the foreign client activates");
            network.EnterMain();

            f.Expect(local.Send("hello, not a message") == 0, "a raw datagram goes out");
            f.Expect(local.Send(WireOf(1, 11, "one")) == 0, "the local request goes out");
            f.Expect(foreign.Send(WireOf(2, 22, "two")) == 0, "the foreign request goes out");
            f.Expect(local.Send(WireOf(kHeaderOnlyType, 33, "three")) == 0, "the third request goes out");
            f.Expect(local.Send(WireOf(kNoReplyType, 44, "")) == 0, "the unanswered request goes out");
            f.Expect(Serve(*server, handler, 4), "the server sees the four messages");
            f.Expect(handler.requests.size() == 4, "the raw datagram reached no handler");

            f.Expect(local.AwaitMessages(2, 2000), "the local client gets its two replies");
            f.Expect(foreign.AwaitMessages(1, 2000), "the foreign client gets its reply");
            if (local.collector.messages.size() >= 2) {
                const GNetworkMessage& first = local.collector.messages[0];
                f.Expect(first.GetType() == 101 && first.GetId() == 11 && first.Body() == "re:one", "first reply");
                f.Expect(first.SenderAddress() == OwnNetwork::kMainAddress, "the reply comes from the server");
                const GNetworkMessage& bare = local.collector.messages[1];
                f.Expect(bare.GetType() == 103 && bare.Body().empty(), "a header-only reply has an empty body");
            }
            if (!foreign.collector.messages.empty())
                f.Expect(foreign.collector.messages[0].Body() == "re:two", "the foreign sender gets its own reply");
            for (const GNetworkMessage& request : handler.requests)
                if (request.GetType() == 2)
                    f.Expect(request.SenderAddress() == OwnNetwork::kPeerAddress, "the foreign sender's address");
            // Nothing answers the unanswered request.
            f.Expect(!local.AwaitMessages(3, 300), "no reply to a refused request");

            local.imp->Deactivate();
            local.imp->Deactivate();
            f.Expect(!local.imp->IsActive(), "the client is inactive");
            f.Expect(local.Send("late") != 0, "an inactive client cannot send");
            return f.text;
        },
        true);
}

TEST(GNUDPExchange, ListeningOnANewPortRebinds)
{
    RUN_IN_OWN_NETWORK([](OwnNetwork&) {
        Failures f;
        const KitStarted kit;
        EchoHandler handler;
        auto server = MakeServer(&handler);
        f.Expect(server->Listen(0), "the server listens");
        const int32_t oldPort = server->GetLocalPort();
        f.Expect(server->Listen(oldPort), "listening again on the same port keeps it");
        // A port that is known to be free: bind it once and let it go.
        auto probe = MakeServer(nullptr);
        probe->Listen(0);
        const int32_t newPort = probe->GetLocalPort();
        probe.reset();

        f.Expect(server->Listen(newPort), "listening on a new port succeeds");
        f.Expect(server->GetLocalPort() == newPort, "the server is bound to the new port");
        auto other = MakeServer(nullptr);
        f.Expect(other->Listen(oldPort), "the old port is free again");
        other.reset();

        Client toOld("127.0.0.1", oldPort);
        Client toNew("127.0.0.1", newPort);
        toOld.imp->Activate();
        toNew.imp->Activate();
        toOld.Send(WireOf(1, 1, "old"));
        toNew.Send(WireOf(1, 2, "new"));
        f.Expect(Serve(*server, handler, 1), "a request reaches the new port");
        f.Expect(toNew.AwaitMessages(1, 2000), "the request to the new port is answered");
        f.Expect(!toOld.AwaitMessages(1, 300), "nothing answers on the old port");
        f.Expect(handler.requests.size() == 1, "only the new port's request arrived");

        // A port another socket holds: the server keeps listening where it was.
        auto holder = MakeServer(nullptr);
        f.Expect(holder->Listen(0), "another server takes a port");
        f.Expect(!server->Listen(holder->GetLocalPort()), "listening on a busy port fails");
        f.Expect(server->GetLocalPort() == newPort, "the server keeps its port");
        toNew.Send(WireOf(1, 3, "still"));
        f.Expect(Serve(*server, handler, 2), "a request to the kept port still arrives");
        f.Expect(toNew.AwaitMessages(2, 2000), "and is answered");
        return f.text;
    });
}

TEST(GNUDPExchange, ABusyListenerHoldsTheClientOnlyForABoundedTime)
{
    RUN_IN_OWN_NETWORK([](OwnNetwork&) {
        Failures f;
        const KitStarted kit;
        ListenedExchange exchange;
        GNUDPClientListener& listener = exchange.listener;
        const CountingNotifier& notifier = exchange.notifier;
        GNIPWorksUDPServerImp& server = *exchange.server;
        const EchoHandler& handler = exchange.handler;
        Client client("127.0.0.1", server.GetLocalPort(), &listener);
        client.imp->Activate();
        // A shorter bound than the shipped one, so that the test does not sit out five seconds.
        constexpr int32_t kBusyWaitLimitMs = 1000;
        client.imp->SetBusyWaitLimit(kBusyWaitLimitMs);

        // Busy for a moment: the notifier is called once the flag clears.
        listener.busy = true;
        client.Send(WireOf(1, 1, "a"));
        Serve(server, handler, 1);
        std::thread clearer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            listener.busy = false;
        });
        f.Expect(client.AwaitMessages(1, 2000), "the reply arrives");
        clearer.join();
        f.Expect(listener.received && notifier.calls == 1, "the listener is told once it is free");

        // Busy for ever: the client gives up after its bound, leaving the received flag set.
        listener.busy = true;
        listener.received = false;
        client.Send(WireOf(1, 2, "b"));
        Serve(server, handler, 2);
        const auto start = std::chrono::steady_clock::now();
        f.Expect(client.AwaitMessages(2, 2 * kBusyWaitLimitMs), "the second reply arrives");
        const auto waited = std::chrono::steady_clock::now() - start;
        f.Expect(waited < std::chrono::milliseconds(2 * kBusyWaitLimitMs), "the wait on the busy flag ends");
        f.Expect(listener.received && notifier.calls == 1, "a listener that stays busy is not called");
        return f.text;
    });
}

// The listener hears only of messages the handler took.
TEST(GNUDPExchange, ADeclinedMessageIsNotSignalled)
{
    RUN_IN_OWN_NETWORK([](OwnNetwork&) {
        Failures f;
        const KitStarted kit;
        ListenedExchange exchange;
        DecliningHandler declining;
        Client client("127.0.0.1", exchange.server->GetLocalPort(), &exchange.listener, &declining);
        f.Expect(client.imp->Activate(), "the client activates");
        client.Send(WireOf(1, 1, "a"));
        f.Expect(Serve(*exchange.server, exchange.handler, 1), "the server answers");
        f.Expect(WaitUntil(
                     [&] {
                         client.imp->ProcessEvents();
                         return declining.seen == 1;
                     },
                     2000),
                 "the handler sees the reply");
        f.Expect(!exchange.listener.received && exchange.notifier.calls == 0, "a declined message reaches no listener");
        return f.text;
    });
}
