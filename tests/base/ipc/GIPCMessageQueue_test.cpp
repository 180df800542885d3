#include "base/ipc/GIPCMessageQueue.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/messages/GErrorCodes.h"
#include "tests/support/ChildProcess.h"
#include "IPCTestSupport.h"

namespace {

using namespace ipc_test;

constexpr int32_t kDataSize = 32768;

GBuffer Filled(int32_t length)
{
    GBuffer bytes;
    bytes.SetLength(length);
    for (int32_t i = 0; i < length; ++i)
        bytes.GetData()[i] = char('a' + i % 26);
    return bytes;
}

// The own process's queue with a queue id no other test uses, and a second handle on its
// segment for looking at and changing the raw bytes.
class OwnQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int32_t nextQueueId = 100;
        queueId = ++nextQueueId;
        bool created = false;
        queue = std::make_unique<GIPCMessageQueue>(kSession, getpid(), queueId, created);
        ASSERT_TRUE(created);
        raw = std::make_unique<GIPCSharedSegment>(GBuffer(), GIPCMessageQueue::MakeName(getpid(), queueId).GetBuffer());
    }

    int32_t Word(int32_t offset)
    {
        raw->SetCursor(offset);
        return raw->ReadInt();
    }
    void SetWords(int32_t offset, const std::vector<int32_t>& words)
    {
        raw->SetCursor(offset);
        for (int32_t word : words)
            raw->WriteInt(word);
    }
    int32_t End() { return Word(4); }

    std::vector<std::string> ReadAll()
    {
        GIPCMessageTable messages;
        queue->ReadAll(messages);
        std::vector<std::string> texts;
        for (const GSharedPtr<GIPCMessage>& message : messages)
            texts.push_back(std::to_string(message->GetMessageId()) + ":" + Text(message->GetPayload()));
        return texts;
    }

    int32_t queueId = 0;
    std::unique_ptr<GIPCMessageQueue> queue;
    std::unique_ptr<GIPCSharedSegment> raw;
};

TEST_F(OwnQueue, StartsEmptyAndReadingLeavesItEmpty)
{
    EXPECT_EQ(Word(0), 1);
    EXPECT_EQ(End(), 8);
    EXPECT_TRUE(ReadAll().empty());
    EXPECT_EQ(End(), 8);
}

TEST_F(OwnQueue, RecordsFollowTheWireFormat)
{
    EXPECT_TRUE(queue->PostFrom(77, 5, GBuffer()));
    EXPECT_EQ(End(), 28);
    EXPECT_EQ(Word(8), 1);
    EXPECT_EQ(Word(12), 12);
    EXPECT_EQ(Word(16), 77);
    EXPECT_EQ(Word(20), 5);
    EXPECT_EQ(Word(24), 0);

    EXPECT_TRUE(queue->Post(6, Payload("abc")));
    EXPECT_EQ(End(), 51);
    EXPECT_EQ(Word(32), 15);
    EXPECT_EQ(Word(36), getpid());
    EXPECT_EQ(Word(44), 3);

    GIPCMessageTable messages;
    queue->ReadAll(messages);
    ASSERT_EQ(messages.Count(), 2);
    EXPECT_EQ(messages[0]->GetSenderId(), 77);
    EXPECT_EQ(messages[0]->GetMessageId(), 5);
    EXPECT_TRUE(messages[0]->GetPayload().IsEmpty());
    EXPECT_EQ(messages[1]->GetSenderId(), getpid());
    EXPECT_EQ(Text(messages[1]->GetPayload()), "abc");
    EXPECT_EQ(End(), 8);
}

TEST_F(OwnQueue, PostsFillTheQueueToTheLastByte)
{
    struct Case {
        int32_t first;   // payload already queued, -1 for none
        int32_t second;  // payload posted next
        bool fits;
    };
    const Case cases[] = {
        {-1, 32740, true},
        {-1, 32741, false},
        {1000, 32760 - 1020 - 20, true},   // exactly L + 20 free
        {1000, 32760 - 1020 - 19, false},  // L + 19 free
        {32740, 0, false},
    };
    for (const Case& c : cases) {
        ReadAll();
        if (c.first >= 0) {
            ASSERT_TRUE(queue->Post(1, Filled(c.first)));
        }
        const int32_t end = End();
        EXPECT_EQ(queue->Post(2, Filled(c.second)), c.fits) << c.first << " then " << c.second;
        EXPECT_EQ(End(), c.fits ? end + c.second + 20 : end);
        if (c.fits) {
            EXPECT_EQ(End(), kDataSize);
        }
    }
}

TEST_F(OwnQueue, InvalidRecordsAreSkippedButKeepTheirSpace)
{
    queue->Post(1, Payload("a"));
    const int32_t second = End();
    queue->Post(2, Payload("b"));
    queue->Post(3, Payload("c"));
    SetWords(second, {0});
    EXPECT_FALSE(queue->Contains(2, Payload("b")));
    EXPECT_TRUE(queue->Contains(3, Payload("c")));
    EXPECT_EQ(ReadAll(), (std::vector<std::string>{"1:a", "3:c"}));
}

TEST_F(OwnQueue, PostUniqueComparesIdAndPayloadNotSender)
{
    ASSERT_TRUE(queue->PostFrom(111, 5, Payload("x")));
    const int32_t end = End();
    EXPECT_TRUE(queue->PostUnique(222, 5, Payload("x")));
    EXPECT_EQ(End(), end);
    EXPECT_TRUE(queue->PostUnique(5, Payload("y")));
    EXPECT_TRUE(queue->PostUnique(6, Payload("x")));
    EXPECT_EQ(ReadAll(), (std::vector<std::string>{"5:x", "5:y", "6:x"}));
}

// Damage behind one good record: the read keeps what came before, never runs past the queue,
// and empties the queue so that the same records are not met again.
TEST_F(OwnQueue, DamagedRecordsEndTheReadAndEmptyTheQueue)
{
    struct Case {
        const char* what;
        std::vector<int32_t> words;  // written at the old end
        int32_t extent;              // the stored end becomes old end + extent (-1: keep words' size)
        int32_t endOverride;         // when not 0, stored as the end instead
        size_t readable;             // messages read
    };
    const Case cases[] = {
        {"size below the fixed part", {1, 4, 9, 9, 0}, -1, 0, 1},
        {"negative size", {1, -8, 9, 9, 0}, -1, 0, 1},
        {"record past the end", {1, 1000, 9, 9, 0}, -1, 0, 1},
        // A record of 8 + 16 bytes with a 4-byte payload: readable when the end is right behind
        // it, damage when the end cuts off its last 4 bytes.
        {"record ending at the end", {1, 16, 9, 9, 4, 0x64636261}, 24, 0, 2},
        {"record 4 bytes past the end", {1, 16, 9, 9, 4, 0x64636261}, 20, 0, 1},
        {"record past the data area", {1, 40000, 9, 9, 0}, -1, kDataSize, 1},
        {"payload past its record", {1, 15, 9, 9, 100, 0}, 23, 0, 1},
        {"negative payload length", {1, 15, 9, 9, -3, 0}, 23, 0, 1},
        {"invalid record with negative size", {0, -20}, -1, 0, 1},
        {"record head cut by the end", {1, 12}, 4, 0, 1},
        {"end beyond the data area", {}, -1, kDataSize + 4, 0},
        {"end inside the queue header", {}, -1, 4, 0},
        {"negative end", {}, -1, -100, 0},
    };
    for (const Case& c : cases) {
        ReadAll();
        ASSERT_TRUE(queue->Post(1, Payload("good")));
        const int32_t end = End();
        SetWords(end, c.words);
        const int32_t extent = c.extent >= 0 ? c.extent : int32_t(4 * c.words.size());
        SetWords(4, {c.endOverride != 0 ? c.endOverride : end + extent});
        EXPECT_EQ(ReadAll().size(), c.readable) << c.what;
        EXPECT_EQ(End(), 8) << c.what;
        EXPECT_TRUE(ReadAll().empty()) << c.what;
    }
    // Posting into a damaged end is refused; the owner's next read repairs it.
    SetWords(4, {kDataSize + 100});
    EXPECT_FALSE(queue->Post(1, Payload("x")));
    EXPECT_FALSE(queue->Contains(1, Payload("x")));
    EXPECT_TRUE(ReadAll().empty());
    EXPECT_TRUE(queue->Post(1, Payload("x")));
}

TEST_F(OwnQueue, OthersOpenItByProcessAndQueueId)
{
    GIPCMessageQueue sender(kSession, getpid(), queueId);
    EXPECT_TRUE(sender.Post(9, Payload("hi")));
    EXPECT_EQ(ReadAll(), (std::vector<std::string>{"9:hi"}));

    SetWords(0, {2});
    EXPECT_THROWS_CODE(GIPCMessageQueue(kSession, getpid(), queueId), kErrIPCUnknownVersion);
    bool created = false;
    EXPECT_THROWS_CODE(GIPCMessageQueue(kSession, getpid(), queueId, created), kErrIPCUnknownVersion);
    SetWords(0, {1});
}

// Senders and lock holders are named from a cache of the process id, which a forked child must
// not inherit from its parent.
TEST_F(OwnQueue, AForkedChildPostsUnderItsOwnProcessId)
{
    ASSERT_TRUE(queue->Post(1, GBuffer("parent")));  // the parent's id is cached from here on
    int32_t* childPid = SharedArray<int32_t>(1);
    EXPECT_EQ(test_support::RunInChild([&] {
                  *childPid = int32_t(getpid());
                  return queue->Post(2, GBuffer("child")) ? 0 : 1;
              }),
              0);
    GIPCMessageBatch batch;
    queue->TakeAll(batch);
    ASSERT_EQ(batch.Count(), 2);
    EXPECT_EQ(batch[0].GetSenderId(), getpid());
    EXPECT_EQ(batch[1].GetSenderId(), *childPid);
    EXPECT_NE(*childPid, getpid());
}

TEST(GIPCMessageQueue, OpeningAQueueNobodyMadeFails)
{
    EXPECT_THROWS_CODE(GIPCMessageQueue(kSession, getpid(), 999999), kErrShmCannotOpen);
}

TEST(GIPCMessageQueue, SendersInOtherProcessesAreSerialised)
{
    constexpr int kSenders = 4;
    constexpr int kMessages = 100;
    const int32_t queueId = 77;
    bool created = false;
    GIPCMessageQueue queue(kSession, getpid(), queueId, created);
    const pid_t owner = getpid();
    pid_t children[kSenders];
    for (int s = 0; s < kSenders; ++s) {
        children[s] = StartChild([&, s] {
            GIPCMessageQueue target(kSession, owner, queueId);
            for (int i = 0; i < kMessages; ++i) {
                const std::string text = std::to_string(i);
                if (!target.PostFrom(s, 1, Payload(text)))
                    return 1;
            }
            return 0;
        });
    }
    for (pid_t child : children)
        EXPECT_EQ(WaitForExit(child), 0);

    GIPCMessageTable messages;
    queue.ReadAll(messages);
    ASSERT_EQ(messages.Count(), kSenders * kMessages);
    std::map<int32_t, int> next;
    for (const GSharedPtr<GIPCMessage>& message : messages) {
        int& expected = next[message->GetSenderId()];
        EXPECT_EQ(Text(message->GetPayload()), std::to_string(expected));
        ++expected;
    }
}

}  // namespace
