// Tests of the network kit's start and stop, its factory and its exception texts.
#include <gtest/gtest.h>

#include "base/core/GLibrary.h"
#include "network/core/GNException.h"
#include "network/core/GNFactory.h"
#include "network/core/internal/GNMessageIds.h"
#include "network/core/GNMessageTables.h"
#include "network/core/GNNetwork.h"
#include "network/messaging/GNNetworkMessaging.h"
#include "base/messages/GStringTables.h"
#include "tests/network/support/NetworkTestSupport.h"

#include <set>

using namespace network_test;

namespace {

std::string TextOf(int32_t id)
{
    return Utf8Of(GLookupString(unsigned(id)));
}

}  // namespace

TEST(GNNetworkKit, StartsAreCountedAndTheLastStopStopsTheKit)
{
    const int32_t libraryStarts = GLibraryStartCount();
    ASSERT_EQ(GNNetworkStartCount(), 0);
    EXPECT_EQ(GNGetFactory(), nullptr);

    EXPECT_TRUE(GNNetworkInit(0));
    GNFactory* first = GNGetFactory();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(GNIsNetworkMessagingStarted());
    EXPECT_EQ(GLibraryStartCount(), libraryStarts + 1);
    // A later start only counts: its port is not used, the factory stays.
    EXPECT_TRUE(GNNetworkInit(4321));
    EXPECT_EQ(GNGetFactory(), first);
    EXPECT_EQ(GNNetworkStartCount(), 2);

    GNNetworkTerminate();
    EXPECT_EQ(GNGetFactory(), first);
    GNNetworkTerminate();
    EXPECT_EQ(GNGetFactory(), nullptr);
    EXPECT_FALSE(GNIsNetworkMessagingStarted());
    EXPECT_EQ(GLibraryStartCount(), libraryStarts);

    // An unbalanced stop does nothing and leaves the count at 0; in particular it does not stop a
    // base library started by someone else.
    ASSERT_TRUE(GLibraryInit());
    GNNetworkTerminate();
    EXPECT_EQ(GNNetworkStartCount(), 0);
    EXPECT_EQ(GLibraryStartCount(), libraryStarts + 1);
    GLibraryExit();

    // A new start installs a new factory and registers the tables again.
    EXPECT_TRUE(GNNetworkInit(0));
    EXPECT_NE(GNGetFactory(), nullptr);
    EXPECT_EQ(TextOf(10111088), "Connection refused");
    GNNetworkTerminate();
}

TEST(GNNetworkKit, RegistersEveryMessageTextOnce)
{
    ASSERT_TRUE(GNNetworkInit(0));
    // A table loaded earlier keeps its texts.
    const struct {
        int32_t id;
        const char* text;
    } kTexts[] = {
        {10111000, "General network error"},
        {10111054, "Failed to  load CSFTPL.dll"},
        {10111104, "The requested name is valid, but does not have an IP address at the Domain Name Server.  "
                   "Please check the DNS setup."},
        {10111163, "Input stream must have seeking enabled"},
        {10111164, ""},
        {10111175, ""},
        {10111177, ""},
        {10111178, "Active Directory bind error %1: %2"},
        {10111186, "Active Directory bind error %1: %2"},
        {10111203, "Invalid REST argument"},
        {99500, "Creating e-mail message"},
        {99509, "Detailed description: \"%1\""},
        {99606, " or "},
    };
    for (const auto& row : kTexts)
        EXPECT_EQ(TextOf(row.id), row.text) << row.id;
    int32_t present = 0;
    for (int32_t id = 10111000; id <= 10111203; ++id)
        present += GLookupString(unsigned(id)).IsEmpty() ? 0 : 1;
    EXPECT_EQ(present, 201);
    GNNetworkTerminate();
}

// The named ids and the message tables hold the same ids, so neither can drift from the other.
TEST(GNNetworkKit, MessageIdNamesMatchTheMessageTables)
{
    struct NamedId {
        const char* name;
        int32_t id;
    };
    const NamedId named[] = {
#define GN_NAMED_ID(name, id) {#name, id},
        GN_MESSAGE_IDS(GN_NAMED_ID)
#undef GN_NAMED_ID
    };
    std::set<int32_t> tableIds;
    for (int32_t i = 0; i < GNNetworkMessageCount; ++i)
        tableIds.insert(GNNetworkMessageTable[i].id);
    for (int32_t i = 0; i < GNEmailMessageCount; ++i)
        tableIds.insert(GNEmailMessageTable[i].id);
    std::set<int32_t> namedIds;
    for (const NamedId& entry : named) {
        EXPECT_TRUE(namedIds.insert(entry.id).second) << entry.name << " repeats id " << entry.id;
        EXPECT_EQ(tableIds.count(entry.id), 1u) << entry.name << " = " << entry.id << " has no message";
    }
    for (int32_t id : tableIds)
        EXPECT_EQ(namedIds.count(id), 1u) << "message " << id << " has no name in GNMessageIds.h";
}

TEST(GNNetworkKit, ExceptionsRenderTheirTextWithArguments)
{
    ASSERT_TRUE(GNNetworkInit(0));
    const struct {
        int32_t code;
        const char* first;
        const char* second;
        const char* expected;
    } kCases[] = {
        {10111198, "expired", "ignored", "Error verifying certificate"},
        {10111179, "49", "Invalid credentials", "LDAP bind error 49: Invalid credentials"},
        {10111180, "32", "", "LDAP search error 32: "},
    };
    for (const auto& c : kCases) {
        const GNException e(c.code, GString(c.first), GString(c.second));
        EXPECT_EQ(Utf8Of(e.GetMessageText()), c.expected);
        EXPECT_EQ(e.GetCode(), c.code);
        // A copy, as made when the exception is thrown on, keeps the arguments.
        const GNException copy(e);
        EXPECT_EQ(Utf8Of(copy.GetFullText()), c.expected);
    }
    EXPECT_EQ(Utf8Of(GNException(10111088).GetMessageText()), "Connection refused");
    EXPECT_TRUE(GNException(10111164).GetMessageText().IsEmpty());
    GNNetworkTerminate();
}
