// Tests of the directory connection over the scripted LDAP component: results that a real server
// cannot be made to send (directory sub-codes), entry collection from attribute lists, credentials.
#include <gtest/gtest.h>

#include <memory>

#include "network/directory/GNIPWorksLdapConnectionImp.h"
#include "tests/network/support/fake/IPWorksFake.h"
#include "tests/network/support/NetworkTestSupport.h"

using namespace network_test;

namespace {

class LdapConnectionTest : public KitTest {
protected:
    LdapConnectionTest() : script_(ipworks::Kind::LDAP) {}

    void Configure(const char* bindDN = "CORP\\svc", const char* baseDN = "dc=corp,dc=example", bool prefix = false)
    {
        connection_.Configure(Bytes("ldap.test"), 389, 3, Bytes(bindDN), Bytes("pw"), Bytes(baseDN), prefix);
    }

    Script script_;
    GNIPWorksLdapConnectionImp connection_;
};

TEST_F(LdapConnectionTest, InvalidCredentialTextsAreDescribedBySubCode)
{
    Configure();
    struct Case {
        int code;
        const char* text;
        const char* message;
    } cases[] = {
        {49, "80090308: LdapErr: DSID-0C09044E, comment: AcceptSecurityContext error, data 52e, v4563",
         "10111186 Active Directory bind error 49: Invalid user credentials"},
        {49, "AcceptSecurityContext error, data 775, v4563",
         "10111186 Active Directory bind error 49: User account locked"},
        {49, "data 5250, v1", "10111186 Active Directory bind error 49: data 5250, v1"},  // only whole tokens
        {49, "v1525 data 52e", "10111186 Active Directory bind error 49: Invalid user credentials"},
        {49, "no sub-code here", "10111186 Active Directory bind error 49: no sub-code here"},
        {50, "data 52e", "10111186 Active Directory bind error 50: data 52e"},  // only result 49 maps
    };
    for (const Case& c : cases) {
        script_.Queue(IPWORKS_LDAP_METHOD_BIND,
                      Step().Raises(Event::Coded(IPWORKS_LDAP_EVENT_RESULT, c.code, c.text)).Returns(600, c.text));
        EXPECT_EQ(CodeAndTextRaisedBy([&] { connection_.Bind(Bytes("cn=u"), Bytes("p")); }), c.message);
    }
}

TEST_F(LdapConnectionTest, SearchCollectsEntriesByTheirAttributes)
{
    Configure("CORP\\svc", "dc=corp,dc=example", true);
    script_.Queue(IPWORKS_LDAP_METHOD_SEARCH,
                  Step()
                      .Raises(Event::LdapEntry("CN=Ann Lee,OU=Staff,DC=corp,DC=example", {{"objectClass", "top"},
                                                                                          {"", "organizationalPerson"},
                                                                                          {"", "person"},
                                                                                          {"", "user"},
                                                                                          {"sAMAccountName", "alee"},
                                                                                          {"mail", "ann@corp.example"},
                                                                                          {"", "second@corp.example"}}))
                      .Raises(Event::LdapEntry(
                          "cn=Staff,dc=corp",
                          {{"objectclass", "top"}, {"", "GROUP"}, {"samaccountname", std::string("staff\0x", 7)}}))
                      .Raises(Event::LdapEntry("ou=Sales,dc=corp",
                                               {{"objectClass", "organizationalUnit"}, {"mail", "sales@corp"}})));
    GTable<GNLdapEntry> entries = connection_.Search(Bytes("(objectClass=*)"));
    ASSERT_EQ(entries.Count(), 3);
    EXPECT_EQ(BytesOf(entries[0].commonName), "Ann Lee");
    EXPECT_EQ(entries[0].kind, GNLdapEntry::kUser);
    EXPECT_EQ(BytesOf(entries[0].accountName), "CORP\\alee");
    EXPECT_EQ(BytesOf(entries[0].mail), "ann@corp.example");
    EXPECT_EQ(entries[1].kind, GNLdapEntry::kGroup);
    EXPECT_EQ(BytesOf(entries[1].accountName), "CORP\\staff");  // up to the first zero byte
    EXPECT_EQ(entries[2].kind, GNLdapEntry::kOther);
    EXPECT_EQ(BytesOf(entries[2].mail), "sales@corp");
    EXPECT_EQ(BytesOf(entries[2].commonName), "");

    auto searches = script_.CallsOf(IPWORKS_LDAP_METHOD_SEARCH);
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].params, std::vector<std::string>{"(objectClass=*)"});
    EXPECT_EQ(searches[0].Text(IPWORKS_LDAP_PROP_DN), "dc=corp,dc=example");
    EXPECT_EQ(searches[0].Number(IPWORKS_LDAP_PROP_SEARCH_SCOPE), 2);
    EXPECT_EQ(script_.CallsOf(IPWORKS_LDAP_METHOD_UNBIND).size(), 1u);

    // A failing search unbinds first, then raises with the directory's result.
    script_.Queue(IPWORKS_LDAP_METHOD_SEARCH,
                  Step().Raises(Event::Coded(IPWORKS_LDAP_EVENT_SEARCH_COMPLETE, 32, "No such object")).Returns(600));
    EXPECT_EQ(CodeAndTextRaisedBy([&] { connection_.Search(Bytes("(cn=x)")); }),
              "10111180 LDAP search error 32: No such object");
    EXPECT_EQ(script_.CallsOf(IPWORKS_LDAP_METHOD_UNBIND).size(), 2u);
}

// Other credentials than the bound ones bind anew; a DN with an empty password is refused.
TEST_F(LdapConnectionTest, CredentialsAreCheckedByBindingWithThem)
{
    Configure();
    script_.Queue(IPWORKS_LDAP_METHOD_BIND, Step().SetsNumber(IPWORKS_LDAP_PROP_CONNECTED, 1));
    connection_.Bind(Bytes("cn=ann"), Bytes("right"));
    ASSERT_TRUE(connection_.IsConnected());
    connection_.Bind(Bytes("cn=ann"), Bytes("right"));  // bound already: nothing happens
    EXPECT_EQ(script_.CallsOf(IPWORKS_LDAP_METHOD_BIND).size(), 1u);

    script_.Queue(IPWORKS_LDAP_METHOD_BIND,
                  Step().Raises(Event::Coded(IPWORKS_LDAP_EVENT_RESULT, 49, "Invalid credentials")).Returns(600));
    EXPECT_EQ(CodeAndTextRaisedBy([&] { connection_.Bind(Bytes("cn=ann"), Bytes("wrong")); }),
              "10111186 Active Directory bind error 49: Invalid credentials");
    auto binds = script_.CallsOf(IPWORKS_LDAP_METHOD_BIND);
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[1].Text(IPWORKS_LDAP_PROP_PASSWORD), "wrong");
    EXPECT_FALSE(connection_.IsConnected());

    EXPECT_EQ(CodeAndTextRaisedBy([&] { connection_.Bind(Bytes("cn=ann"), Bytes("")); }),
              "10111185 Active Directory password error 49: An empty password is not accepted");
    EXPECT_EQ(script_.CallsOf(IPWORKS_LDAP_METHOD_BIND).size(), 2u);

    // Empty texts stand for the configured account.
    connection_.Bind(Bytes(""), Bytes(""));
    binds = script_.CallsOf(IPWORKS_LDAP_METHOD_BIND);
    ASSERT_EQ(binds.size(), 3u);
    EXPECT_EQ(binds[2].Text(IPWORKS_LDAP_PROP_DN), "CORP\\svc");
    EXPECT_EQ(binds[2].Text(IPWORKS_LDAP_PROP_PASSWORD), "pw");
    EXPECT_EQ(binds[2].Text(IPWORKS_LDAP_PROP_SERVER), "ldap.test");
    EXPECT_EQ(binds[2].Number(IPWORKS_LDAP_PROP_PORT), 389);
}

TEST_F(LdapConnectionTest, EmptyBaseIsLookedUpFromTheRootEntry)
{
    script_.Queue(IPWORKS_LDAP_METHOD_SEARCH,
                  Step().Raises(Event::LdapEntry(
                      "", {{"namingContexts", "dc=other"}, {"defaultNamingContext", "DC=corp,DC=example"}})));
    Configure("cn=svc", "");
    EXPECT_EQ(BytesOf(connection_.GetBaseDN()), "DC=corp,DC=example");
    auto searches = script_.CallsOf(IPWORKS_LDAP_METHOD_SEARCH);
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].params, std::vector<std::string>{"(&)"});
    EXPECT_EQ(searches[0].Number(IPWORKS_LDAP_PROP_SEARCH_SCOPE), 0);

    // A refused bind during the look-up throws from Configure.
    script_.Queue(
        IPWORKS_LDAP_METHOD_BIND,
        Step().Raises(Event::Coded(IPWORKS_LDAP_EVENT_CONNECTED, 10061, "Connection refused")).Returns(10061));
    EXPECT_EQ(CodeAndTextRaisedBy([&] { Configure("cn=svc", ""); }),
              "10111186 Active Directory bind error 10061: Connection refused");
}

}  // namespace
