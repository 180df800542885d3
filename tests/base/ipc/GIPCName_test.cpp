#include "base/ipc/GIPCName.h"

#include <gtest/gtest.h>

#include <string>

#include "base/messages/GErrorCodes.h"
#include "base/ipc/GIPCMessageQueue.h"
#include "base/ipc/GSessionInfo.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "IPCTestSupport.h"

namespace {

std::string Text(const GIPCName& name)
{
    return ipc_test::Text(name.GetBuffer());
}

TEST(GIPCNameTable, HoldsTheFixedPartsWhileStarted)
{
    EXPECT_EQ(Text(GIPCNameTable::Get(1)), "P");
    EXPECT_EQ(Text(GIPCNameTable::Get(2)), "G");
    EXPECT_EQ(Text(GIPCNameTable::Get(101)), "MQ");
    EXPECT_EQ(Text(GIPCNameTable::Get(201)), "GIPC");
    EXPECT_EQ(Text(GIPCNameTable::Get(202)), "GIPCTest");
    EXPECT_TRUE(GIPCNameTable::Get(7).IsEmpty());

    GIPCNameTable::Terminate();
    EXPECT_TRUE(GIPCNameTable::Get(201).IsEmpty());
    GIPCNameTable::Initialize();
    EXPECT_EQ(Text(GIPCNameTable::Get(201)), "GIPC");
}

TEST(GIPCName, AcceptsDigitsLettersAndUnderscoreOnly)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"", true}, {"Abc_09z", true}, {"a-b", false}, {"a b", false}, {"a/b", false}, {"\xC3\xA4", false},
    };
    for (const Case& c : cases) {
        EXPECT_THROWS_CODE(GIPCName{c.text}, c.valid ? 0 : kErrShmInvalidName);
        EXPECT_THROWS_CODE(GIPCName{GBuffer(c.text)}, c.valid ? 0 : kErrShmInvalidName);
    }
}

TEST(GIPCName, RefusesTextOutsideAscii)
{
    EXPECT_EQ(Text(GIPCName(GString("Agent_1"))), "Agent_1");
    const GString umlaut("M\xC3\xBCller", GUTF8Encoding::GetInstance(), true);
    EXPECT_THROWS_CODE(GIPCName{umlaut}, kErrShmInvalidName);
}

TEST(GIPCName, ConcatenationValidatesTheWhole)
{
    EXPECT_EQ(Text(GIPCName("TmrShL") + GIPCName("GIPC")), "TmrShLGIPC");
}

TEST(GIPCMessageQueue, NameCarriesProcessAndQueueIds)
{
    EXPECT_EQ(Text(GIPCMessageQueue::MakeName(12, 7)), "P12MQ7");
    EXPECT_THROWS_CODE(GIPCMessageQueue::MakeName(12, -1), kErrShmInvalidName);
}

TEST(GIPCNamePrefix, KnowsFourKinds)
{
    EXPECT_STREQ(GIPCNamePrefix(0), "TmrDef");
    EXPECT_STREQ(GIPCNamePrefix(1), "TmrMtx");
    EXPECT_STREQ(GIPCNamePrefix(2), "TmrShD");
    EXPECT_STREQ(GIPCNamePrefix(3), "TmrShL");
    EXPECT_EQ(GIPCNamePrefix(4), nullptr);
    EXPECT_EQ(GIPCNamePrefix(-1), nullptr);
}

TEST(GSessionInfo, OneSessionWithoutName)
{
    GSessionInfo* session = GSessionInfo::GetInstance();
    EXPECT_EQ(session->GetSessionId(), -1);
    GTable<int> ids;
    ids.Append(5);
    session->GetSessionIds(ids);
    ASSERT_EQ(ids.Count(), 1);
    EXPECT_EQ(ids[0], -1);
    EXPECT_TRUE(session->GetSessionName(-1).IsEmpty());
}

}  // namespace
