// Tests of the machine's IPv4 addresses as the kit sees them, in network namespaces made for the
// purpose, and of the dotted-text reader.
#include <gtest/gtest.h>

#include <string>

#include "network/messaging/GNNetworkConfiguration.h"
#include "base/files/GPathName.h"
#include "base/text/GString.h"
#include "tests/network/support/NetworkTestSupport.h"
#include "tests/network/support/OwnNetwork.h"

using namespace network_test;

namespace {

constexpr GNIPv4Address kLoopback = 0x7F000001u;
constexpr GNIPv4Address kShared = 0xC0A86401u;  // 192.168.100.1, on two interfaces
constexpr GNIPv4Address kDown = 0xC0A86501u;    // 192.168.101.1, on an interface that is down

std::string Listed(GNNetworkConfiguration& configuration)
{
    GTable<GNIPv4Address> addresses;
    if (!configuration.GetImp().GetIPv4Addresses(addresses))
        return "unreadable";
    std::string text;
    for (GNIPv4Address address : addresses)
        text += std::to_string(address >> 24) + "." + std::to_string(address & 0xFFu) + " ";
    return text;
}

}  // namespace

TEST(GNNetworkConfiguration, OnlyLoopbackGivesLoopbackAndNoAddressGivesZero)
{
    RUN_IN_OWN_NETWORK([](OwnNetwork&) {
        Failures f;
        GNNetworkConfiguration configuration;
        GNIPv4Address primary = 1;
        f.Expect(configuration.GetPrimaryIPv4Address(primary) && primary == kLoopback, "loopback is primary");
        f.Expect(configuration.IsLocalIPv4Address(kLoopback), "127.0.0.1 is local");

        OwnNetwork::Ip("link set lo down");
        f.Expect(configuration.GetPrimaryIPv4Address(primary) && primary == 0, "no address gives 0 and true");
        f.Expect(!configuration.IsLocalIPv4Address(kLoopback), "a down loopback is not local");
        return f.text;
    });
}

TEST(GNNetworkConfiguration, ListsUpIPv4AddressesOnlyAndKeepsDuplicates)
{
    RUN_IN_OWN_NETWORK([](OwnNetwork&) {
        Failures f;
        const bool made = OwnNetwork::Ip("link add ea type veth peer name eb") &&
                          OwnNetwork::Ip("link add ec type veth peer name ed") &&
                          OwnNetwork::Ip("addr add 192.168.100.1/24 dev ea") &&
                          OwnNetwork::Ip("addr add 192.168.100.1/24 dev eb") &&
                          OwnNetwork::Ip("addr add 192.168.101.1/24 dev ec") &&
                          OwnNetwork::Ip("addr add fd00:201::1/64 dev ea nodad") && OwnNetwork::Ip("link set ea up") &&
                          OwnNetwork::Ip("link set eb up");
        if (!made)
            return std::string("veth interfaces cannot be made here\n");
        GNNetworkConfiguration configuration;
        f.Expect(Listed(configuration) == "127.1 192.1 192.1 ", "listed: " + Listed(configuration));
        GNIPv4Address primary = 0;
        f.Expect(configuration.GetPrimaryIPv4Address(primary) && primary == kShared, "the first non-loopback");
        f.Expect(configuration.IsLocalIPv4Address(kShared), "an up address is local");
        f.Expect(!configuration.IsLocalIPv4Address(kDown), "a down interface's address is not");
        return f.text;
    });
}

TEST(GNNetworkConfiguration, ReadsDottedAddressesInUnsignedArithmetic)
{
    const struct {
        const char* text;
        bool valid;
        GNIPv4Address address;
    } kCases[] = {
        {"127.0.0.1", true, 0x7F000001u},
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"0.0.0.0", true, 0},
        {"10.201.0.2", true, 0x0AC90002u},
        {"256.0.0.1", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.4 ", false, 0},
        {"1..3.4", false, 0},
        {"0001.2.3.4", false, 0},
        {"", false, 0},
        {nullptr, false, 0},
    };
    for (const auto& c : kCases) {
        GNIPv4Address address = 12345;
        EXPECT_EQ(GNParseIPv4Address(c.text, address), c.valid) << (c.text ? c.text : "null");
        EXPECT_EQ(address, c.valid ? c.address : 12345u) << (c.text ? c.text : "null");
    }
}

// The path utility needs the started library's encodings.
class GNNativePath : public KitTest {};

TEST_F(GNNativePath, ReplacesTheTextWithThePathsNativeForm)
{
    GString text = Utf8("old");
    GNGetNativePath(PathOf("/tmp/a b"), text);
    EXPECT_EQ(Utf8Of(text), "/tmp/a b");
}
