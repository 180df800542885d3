// Tests of the ping: a real echo of 127.0.0.1 inside a namespace of the test's own (skipped without
// the right to open an ICMP socket), refusals, and one component object per call.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "base/core/GBuffer.h"
#include "network/core/GNFactory.h"
#include "network/messaging/GNPingImp.h"
#include "tests/network/support/fake/IPWorksFake.h"
#include "compat/ipworks/IPWorksPing.h"
#include "tests/network/support/NetworkTestSupport.h"
#include "tests/network/support/OwnNetwork.h"

using namespace network_test;

namespace {

bool MayOpenICMPSocket()
{
    for (int type : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = socket(AF_INET, type, IPPROTO_ICMP);
        if (fd >= 0) {
            close(fd);
            return true;
        }
    }
    return false;
}

}  // namespace

class GNPing : public KitTest {
protected:
    static std::unique_ptr<GNPingImp> MakePing() { return std::unique_ptr<GNPingImp>(GNGetFactory()->CreatePing()); }
};

TEST_F(GNPing, EchoesLoopbackAndFailsForAnUnreachableHost)
{
    if (!MayOpenICMPSocket())
        GTEST_SKIP() << "this process may open no ICMP socket (ping_group_range and CAP_NET_RAW)";
    RUN_IN_OWN_NETWORK([](OwnNetwork&) {
        Failures f;
        auto ping = MakePing();
        f.Expect(ping->Ping(GBuffer("127.0.0.1"), 56, 2), "127.0.0.1 answers");
        f.Expect(ping->Ping(GBuffer("127.0.0.1"), 0, 2), "an empty echo is answered too");
        // The namespace has no route to it.
        f.Expect(!ping->Ping(GBuffer("10.9.9.9"), 32, 1), "an unreachable host gives false");
        return f.text;
    });
}

TEST_F(GNPing, RefusedHostsGiveFalseWithoutPinging)
{
    auto ping = MakePing();
    for (const char* host : {"", "not a host", "bad_host!", "a..b", "-"})
        EXPECT_FALSE(ping->Ping(GBuffer(host), 32, 1)) << host;
}

TEST_F(GNPing, EveryCallUsesAComponentOfItsOwn)
{
    ipworks::fake::Script script(ipworks::Kind::Ping);
    auto ping = MakePing();
    EXPECT_TRUE(ping->Ping(GBuffer("192.0.2.1"), 64, 3));
    EXPECT_TRUE(ping->Ping(GBuffer("192.0.2.2"), 16, 7));
    EXPECT_EQ(script.Created(), 2);
    EXPECT_EQ(script.Destroyed(), 2);
    const auto calls = script.CallsOf(IPWORKS_PING_METHOD_PING);
    ASSERT_EQ(calls.size(), 2u);
    // The first number is the packet size, the second the time-out.
    EXPECT_EQ(calls[1].Text(IPWORKS_PING_PROP_REMOTE_HOST), "192.0.2.2");
    EXPECT_EQ(calls[1].Number(IPWORKS_PING_PROP_PACKET_SIZE), 16);
    EXPECT_EQ(calls[1].Number(IPWORKS_PING_PROP_TIMEOUT), 7);
    EXPECT_EQ(calls[1].params, std::vector<std::string>{"192.0.2.2"});
}
