#pragma once

#include <functional>
#include <string>
#include <vector>

#include "network/messaging/GNUDPClientImp.h"
#include "tests/network/support/ServerProcess.h"

// Network namespaces a test makes for itself: a forked child leaves the machine's networks for a
// namespace of its own (loopback up), optionally with a second namespace joined to it by a veth
// pair with private addresses, so that broadcasts and a foreign sender never touch real networks.
namespace network_test {

class OwnNetwork {
public:
    static constexpr const char* kMainAddress = "10.201.0.1";
    static constexpr const char* kPeerAddress = "10.201.0.2";

    // The calling thread moves into the peer namespace or back into the main one; sockets and
    // threads made meanwhile stay where they were made.
    void EnterPeer();
    void EnterMain();
    // Runs an `ip` command line in the calling thread's namespace; false when it fails.
    static bool Ip(const std::string& arguments);

    int mainFd = -1;
    int peerFd = -1;
};

// The network kit started (port 0) for the life of the object.
struct KitStarted {
    KitStarted();
    ~KitStarted();
    KitStarted(const KitStarted&) = delete;
    KitStarted& operator=(const KitStarted&) = delete;
};

// A UDP client's handler that takes and keeps every message.
class MessageCollector : public GNUDPMessageHandler {
public:
    bool HandleMessage(const GNetworkMessage& message) override
    {
        messages.push_back(message);
        return true;
    }
    std::vector<GNetworkMessage> messages;
};

// Collects failed checks made inside a child.
struct Failures {
    std::string text;
    void Expect(bool ok, const std::string& what)
    {
        if (!ok)
            text += what + "\n";
    }
};

struct IsolatedRun {
    bool skipped = false;
    std::string message;  // the reason of a skip, or the failures; empty when the body passed
};

// Moves the calling thread (and the threads it makes later) into a namespace of its own with loopback
// up, and with `withPeer` makes the peer namespace and the veth pair; a text saying why it cannot, or
// "" once done.
std::string EnterOwnNetwork(OwnNetwork& network, bool withPeer);

// Runs the body in a forked child inside its own network namespace (and, with `withPeer`, the peer
// namespace and the veth pair). The body returns its failures ("" when it passed). A child that
// does not end within 90 seconds is ended.
IsolatedRun RunInOwnNetwork(const std::function<std::string(OwnNetwork&)>& body, bool withPeer = false);

using networktest::WaitUntil;

}  // namespace network_test

// Runs the body isolated (arguments as RunInOwnNetwork's); skips the test with the reason when
// namespaces cannot be made.
#define RUN_IN_OWN_NETWORK(...)                                                                                        \
    do {                                                                                                               \
        const network_test::IsolatedRun run_ = network_test::RunInOwnNetwork(__VA_ARGS__);                             \
        if (run_.skipped)                                                                                              \
            GTEST_SKIP() << run_.message;                                                                              \
        EXPECT_EQ(run_.message, "");                                                                                   \
    } while (0)
