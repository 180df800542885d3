// Tests of the network message's wire text (parser table, round trips, a bounded fuzz run) and of
// the store of received messages.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "network/messaging/GNNetworkMessageStore.h"
#include "network/messaging/GNetworkMessage.h"
#include "MessagingTestSupport.h"

namespace {

using messaging_test::Message;

const std::string kMagic = "RRRRiiiiinnnggg";

std::string BodyOf(const GNetworkMessage& message)
{
    int32_t length = -1;
    const std::unique_ptr<char[]> body = message.GetBody(length);
    EXPECT_EQ(body[size_t(length)], '\0');
    return std::string(body.get(), size_t(length));
}

std::string Wire(const GNetworkMessage& message)
{
    int32_t length = 0;
    const std::unique_ptr<char[]> text = GNFormatNetworkMessage(message, length);
    return std::string(text.get(), size_t(length));
}

}  // namespace

TEST(GNetworkMessage, ParsesTheWireTextOrLeavesTheMessageUnchanged)
{
    using namespace std::string_literals;
    const struct {
        std::string datagram;
        bool parses;
        int32_t type;
        int32_t id;
        std::string body;
    } kCases[] = {
        {kMagic + ",", false, 0, 0, ""},       // 16 bytes: no comma after offset 16
        {kMagic, false, 0, 0, ""},             // too short
        {kMagic + ",5,7,", true, 5, 7, ""},    // empty body
        {kMagic + "#5,7,x", true, 5, 7, "x"},  // byte 15 is not examined
        {kMagic + "\0"s + "5,7,x", true, 5, 7, "x"},
        {kMagic + ",-3,+4,body", true, -3, 4, "body"},
        {kMagic + ", \t12abc,7,", true, 12, 7, ""},        // atoi: blanks, digits up to another
        {kMagic + ",x,,", true, 0, 0, ""},                 // no digits give 0
        {kMagic + ",5,7", false, 0, 0, ""},                // no second comma
        {kMagic + ",5\0,7,"s, false, 0, 0, ""},            // a zero byte before the first comma
        {kMagic + ",5,7\0,"s, false, 0, 0, ""},            // a zero byte before the second comma
        {kMagic + ",5,7,a,b\0c"s, true, 5, 7, "a,b\0c"s},  // commas and zero bytes in the body
        {"RRRRiiiiinnngg," + ",5,7,"s, false, 0, 0, ""},   // wrong letters
        {kMagic + ",99999999999,-99999999999,", true, 2147483647, -2147483647 - 1, ""},  // clamped
    };
    for (const auto& c : kCases) {
        GNetworkMessage message(42, 43);
        message.SetBody("before");
        const bool parsed = GNParseNetworkMessage(c.datagram.data(), int32_t(c.datagram.size()), "10.1.2.3", message);
        EXPECT_EQ(parsed, c.parses) << c.datagram;
        if (!parsed) {
            EXPECT_EQ(message.GetType(), 42);
            EXPECT_EQ(BodyOf(message), "before");
            continue;
        }
        EXPECT_EQ(message.GetType(), c.type) << c.datagram;
        EXPECT_EQ(message.GetId(), c.id) << c.datagram;
        EXPECT_EQ(BodyOf(message), c.body) << c.datagram;
        EXPECT_EQ(message.SenderAddress(), "10.1.2.3");
    }
    GNetworkMessage message;
    EXPECT_FALSE(GNParseNetworkMessage(nullptr, 40, "x", message));
    EXPECT_FALSE(GNParseNetworkMessage("RRRRiiiiinnnggg,1,2,", -1, "x", message));
}

TEST(GNetworkMessage, FormattingAndParsingGiveTheSameBytesBack)
{
    const std::string body("a,b\0,c\0", 7);
    GNetworkMessage sent = Message(-2147483647 - 1, 2147483647, body);
    const std::string wire = Wire(sent);
    EXPECT_EQ(wire, kMagic + ",-2147483648,2147483647," + body);

    GNetworkMessage received;
    ASSERT_TRUE(GNParseNetworkMessage(wire.data(), int32_t(wire.size()), nullptr, received));
    EXPECT_EQ(BodyOf(received), body);
    EXPECT_EQ(received.SenderAddress(), "");
    EXPECT_EQ(Wire(received), wire);

    // Copies are deep and an empty message gives empty copies.
    GNetworkMessage copy = received;
    received.SetBody("changed");
    EXPECT_EQ(BodyOf(copy), body);
    int32_t length = -1;
    EXPECT_STREQ(GNetworkMessage().GetSenderAddress(length).get(), "");
    EXPECT_EQ(length, 0);
}

// Random and mutated datagrams for a few seconds: every parse ends, reads only the datagram (the
// sanitizers see to that: each datagram lies in its own exact-size allocation) and, when it
// succeeds, formatting the result and parsing again keeps type, id and body.
TEST(GNetworkMessage, ParserHasADefinedResultOnAnyBytes)
{
    std::mt19937 random(20240611u);
    const std::string seeds[] = {kMagic + ",1,2,body", kMagic + ",-7,+3,", kMagic + ", 1 , 2 ,a,b,c"};
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int runs = 0;
    while (std::chrono::steady_clock::now() < stop) {
        std::string bytes = seeds[random() % 3];
        if (random() % 4 == 0)
            bytes.resize(random() % 40);
        for (int flips = int(random() % 4); flips > 0 && !bytes.empty(); --flips)
            bytes[random() % bytes.size()] = static_cast<char>(random() % 4 ? ",-+0 \0"[random() % 6] : random());
        std::unique_ptr<char[]> exact(new char[bytes.size() + (bytes.empty() ? 1 : 0)]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        GNetworkMessage message;
        if (GNParseNetworkMessage(exact.get(), int32_t(bytes.size()), "1.2.3.4", message)) {
            const std::string wire = Wire(message);
            GNetworkMessage again;
            ASSERT_TRUE(GNParseNetworkMessage(wire.data(), int32_t(wire.size()), "", again)) << bytes;
            ASSERT_EQ(again.GetType(), message.GetType());
            ASSERT_EQ(again.GetId(), message.GetId());
            ASSERT_EQ(again.Body(), message.Body());
        }
        ++runs;
    }
    EXPECT_GT(runs, 1000);
}

TEST(GNNetworkMessageStore, KeepsOrderPerPairAndDropsWhatDoesNotFit)
{
    GNNetworkMessageStore store;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(store.Push(Message(1, 1, std::to_string(i))));
    ASSERT_TRUE(store.Push(Message(2, 1, "other")));
    EXPECT_FALSE(store.Push(Message(1, 1, "101st")));

    GNetworkMessage out;
    ASSERT_TRUE(store.Pop(out, 1, 1));
    EXPECT_EQ(out.Body(), "0");
    EXPECT_TRUE(store.Push(Message(1, 1, "late")));
    for (int i = 1; i < 100; ++i) {
        ASSERT_TRUE(store.Pop(out, 1, 1));
        EXPECT_EQ(out.Body(), std::to_string(i));
    }
    ASSERT_TRUE(store.Pop(out, 1, 1));
    EXPECT_EQ(out.Body(), "late");
    EXPECT_FALSE(store.Pop(out, 1, 1));
    ASSERT_TRUE(store.Pop(out, 2, 1));
    EXPECT_EQ(out.Body(), "other");

    // Emptied queues stay: with 100 pairs a 101st pair is dropped.
    for (int type = 3; type <= 100; ++type)
        ASSERT_TRUE(store.Push(Message(type, 0)));
    EXPECT_EQ(store.QueueCount(), 100);
    EXPECT_FALSE(store.Push(Message(101, 0)));
    EXPECT_TRUE(store.Push(Message(1, 1)));
    store.Clear();
    EXPECT_EQ(store.QueueCount(), 0);
    EXPECT_TRUE(store.Push(Message(101, 0)));
}

TEST(GNNetworkMessageStore, CapsTheBytesItKeeps)
{
    GNNetworkMessageStore store;
    const std::string large(60000, 'x');
    int kept = 0;
    for (int id = 0; id < 100 && store.Push(Message(1, id, large)); ++id)
        ++kept;
    EXPECT_EQ(kept, int(GNNetworkMessageStore::kMaxStoredBytes / large.size()));
    EXPECT_LE(store.StoredBytes(), GNNetworkMessageStore::kMaxStoredBytes);
    // Fetching frees room again.
    GNetworkMessage out;
    ASSERT_TRUE(store.Pop(out, 1, 0));
    EXPECT_TRUE(store.Push(Message(2, 0, large)));
}
