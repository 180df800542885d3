// Tests of the directory connection against a real slapd on the loopback interface: searches,
// credential checks, the base look-up, LDAPS and StartTLS with verified certificates.
#include <gtest/gtest.h>

#include <memory>

#include "network/core/GNFactory.h"
#include "network/directory/GNIPWorksLdapConnectionImp.h"
#include "network/directory/GNLdapDN.h"
#include "tests/network/support/NetworkTestSupport.h"
#include "tests/network/support/ServerProcess.h"
#include "tests/network/support/SlapdServer.h"

using namespace network_test;
using networktest::SlapdServer;

namespace {

class LdapLoopbackTest : public KitWithSuiteServer<SlapdServer> {
protected:
    void SetUp() override
    {
        if (!server_->IsRunning())
            GTEST_SKIP() << server_->Why();
    }

    static std::unique_ptr<GNIPWorksLdapConnectionImp>
    Connect(const char* host, int port, int option, const char* baseDN = SlapdServer::kBaseDN, bool trustCa = true)
    {
        std::unique_ptr<GNLdapConnectionImp> made(GNGetFactory()->CreateLdapConnection());
        std::unique_ptr<GNIPWorksLdapConnectionImp> connection(
            dynamic_cast<GNIPWorksLdapConnectionImp*>(made.release()));
        if (trustCa)
            connection->SetTrustedCertificatesFile(Bytes(server_->CaFile()));
        connection->Configure(Bytes(host), port, option, Bytes(SlapdServer::kServiceDN),
                              Bytes(SlapdServer::kServicePassword), Bytes(baseDN), false);
        return connection;
    }
};

const GNLdapEntry* Find(const GTable<GNLdapEntry>& entries, const std::string& commonName)
{
    for (const GNLdapEntry& entry : entries)
        if (BytesOf(entry.commonName) == commonName)
            return &entry;
    return nullptr;
}

TEST_F(LdapLoopbackTest, SearchReportsUsersGroupsAndOthers)
{
    auto connection = Connect("127.0.0.1", server_->Port(), 3);
    GTable<GNLdapEntry> entries = connection->Search(Bytes("(objectClass=*)"));
    EXPECT_EQ(entries.Count(), 6);
    const GNLdapEntry* ann = Find(entries, "Ann Lee");
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->kind, GNLdapEntry::kUser);
    EXPECT_EQ(BytesOf(ann->accountName), "alee@corp.example");
    EXPECT_EQ(BytesOf(ann->mail), "ann@corp.example");
    const GNLdapEntry* bob = Find(entries, "Lee, Bob");  // the comma is escaped in the DN
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(BytesOf(bob->accountName), "blee@corp.example");
    const GNLdapEntry* readers = Find(entries, "Readers");
    ASSERT_NE(readers, nullptr);
    EXPECT_EQ(readers->kind, GNLdapEntry::kGroup);
    EXPECT_EQ(BytesOf(readers->mail), "readers@corp.example");
    EXPECT_FALSE(connection->IsConnected());

    EXPECT_EQ(connection->Search(Bytes("(sAMAccountName=nobody)")).Count(), 0);
    // A value put into a filter matches itself, not a pattern.
    EXPECT_EQ(connection->Search(Bytes("(sAMAccountName=a*)")).Count(), 1);
    EXPECT_EQ(connection->Search(Bytes("(sAMAccountName=") + GNLdapEscapeFilterValue(Bytes("a*")) + Bytes(")")).Count(),
              0);
    EXPECT_EQ(CodeAndTextRaisedBy([&] { connection->Search(Bytes("(cn=unclosed")); }),
              "10111180 LDAP search error -7: Bad search filter");
}

TEST_F(LdapLoopbackTest, BindChecksCredentials)
{
    auto connection = Connect("127.0.0.1", server_->Port(), 3);
    const char* ann = "cn=Ann Lee,ou=Staff,dc=corp,dc=example";
    connection->Bind(Bytes(ann), Bytes("ann-secret"));
    EXPECT_TRUE(connection->IsConnected());
    EXPECT_EQ(CodeAndTextRaisedBy([&] { connection->Bind(Bytes(ann), Bytes("wrong")); }),
              "10111186 Active Directory bind error 49: Invalid credentials");
    EXPECT_FALSE(connection->IsConnected());
    EXPECT_EQ(CodeAndTextRaisedBy([&] { connection->Bind(Bytes(ann), Bytes("")); }),
              "10111185 Active Directory password error 49: An empty password is not accepted");
    connection->Bind(Bytes(ann), Bytes("ann-secret"));
    EXPECT_EQ(CodeAndTextRaisedBy(
                  [&] { connection->Bind(Bytes("cn=Lee\\, Bob,ou=Staff,dc=corp,dc=example"), Bytes("ann-secret")); }),
              "10111186 Active Directory bind error 49: Invalid credentials");
    EXPECT_TRUE(connection->Unbind());

    const networktest::LoopbackPort closed(networktest::LoopbackPort::Use::Closed);
    auto refused = Connect("127.0.0.1", closed.Port(), 3);
    EXPECT_EQ(CodeAndTextRaisedBy([&] { refused->Bind(Bytes(ann), Bytes("ann-secret")); }),
              "10111186 Active Directory bind error 10061: Connection refused");
}

TEST_F(LdapLoopbackTest, EmptyBaseIsTheDefaultNamingContext)
{
    auto connection = Connect("127.0.0.1", server_->Port(), 3, "");
    EXPECT_EQ(BytesOf(connection->GetBaseDN()), SlapdServer::kBaseDN);
    EXPECT_EQ(connection->Search(Bytes("(cn=Readers)")).Count(), 1);
}

TEST_F(LdapLoopbackTest, SecureConnectionsVerifyTheServer)
{
    // The library names a "localhost" server by the machine's name, so the address is used.
    auto ldaps = Connect("127.0.0.1", server_->TlsPort(), 1);
    EXPECT_EQ(CodeAndTextRaisedBy([&] { EXPECT_EQ(ldaps->Search(Bytes("(cn=Readers)")).Count(), 1); }), "");
    auto startTls = Connect("127.0.0.1", server_->Port(), 2);
    EXPECT_EQ(CodeAndTextRaisedBy([&] { EXPECT_EQ(startTls->Search(Bytes("(cn=Readers)")).Count(), 1); }), "");

    struct Case {
        const char* host;
        int port;
        int option;
        bool trustCa;
    } refused[] = {
        {"127.0.0.1", server_->TlsPort(), 1, false},  // the CA is not trusted
        {"127.0.0.1", server_->Port(), 2, false},
        {"localhost", server_->TlsPort(), 1, true},  // the certificate names another host
    };
    for (const Case& c : refused) {
        auto connection = Connect(c.host, c.port, c.option, SlapdServer::kBaseDN, c.trustCa);
        EXPECT_EQ(CodeAndTextRaisedBy([&] { connection->Search(Bytes("(cn=Readers)")); }).substr(0, 42),
                  "10111186 Active Directory bind error 270: ")
            << c.host << " " << c.option;
    }
}

// A group whose 150,000 members come before its mail and account name: every attribute is read.
TEST_F(LdapLoopbackTest, EveryAttributeOfALargeEntryIsRead)
{
    TempFolder folder;
    std::string ldif =
        "dn: cn=Everyone,ou=Staff,dc=corp,dc=example\nobjectClass: top\nobjectClass: group\ncn: Everyone\n";
    for (int i = 0; i < 150000; ++i)
        ldif += "member: uid=u" + std::to_string(i) + ",ou=People,dc=corp,dc=example\n";
    ldif += "mail: everyone@corp.example\nsAMAccountName: everyone\n";
    WriteFile(folder / "large.ldif", ldif);
    SlapdServer large(folder / "large.ldif");
    ASSERT_TRUE(large.IsRunning()) << large.Why();

    std::unique_ptr<GNLdapConnectionImp> connection(GNGetFactory()->CreateLdapConnection());
    connection->Configure(Bytes("127.0.0.1"), large.Port(), 3, Bytes(SlapdServer::kServiceDN),
                          Bytes(SlapdServer::kServicePassword), Bytes(SlapdServer::kBaseDN), false);
    const GTable<GNLdapEntry> entries = connection->Search(Bytes("(cn=Everyone)"));
    ASSERT_EQ(entries.Count(), 1);
    EXPECT_EQ(entries[0].kind, GNLdapEntry::kGroup);
    EXPECT_EQ(BytesOf(entries[0].mail), "everyone@corp.example");
    EXPECT_EQ(BytesOf(entries[0].accountName), "everyone@corp.example");
}

// A DN, password, base or filter that holds NUL would go to the directory cut at it (a password
// "\0..." as an empty one, which a server that allows unauthenticated binds accepts); one holding a
// line end is refused as every value the kit sends is. Each is refused with the value named before
// anything is sent, for the credentials of a Bind and for the configured service account alike.
TEST(LdapWholeValuesTest, ATextHoldingNulOrALineEndIsRefusedBeforeItIsSent)
{
    ASSERT_TRUE(GNNetworkInit(0));
    {
        SlapdServer server("", true);
        if (!server.IsRunning())
            GTEST_SKIP() << server.Why();
        const std::string nul("\0", 1);
        const std::string ann = "cn=Ann Lee,ou=Staff,dc=corp,dc=example";
        const std::string service = SlapdServer::kServiceDN;
        const std::string secret = SlapdServer::kServicePassword;
        const struct {
            const char* what;
            std::string bindDN;  // empty: a search with the configured account
            std::string password;
            std::string serviceDN;
            std::string servicePassword;
            std::string base;
            std::string filter;
            const char* raised;
            bool bindsFirst = false;  // the refused text goes out after a bind, which needs the server
        } kCases[] = {
            {"DN cut to another account", ann + nul + ",cn=x", "ann-secret", service, secret, SlapdServer::kBaseDN, "",
             "10111186 Active Directory bind error 211: The DN holds a line end or NUL character"},
            {"password cut to the right one", ann, "ann-secret" + nul + "x", service, secret, SlapdServer::kBaseDN, "",
             "10111186 Active Directory bind error 211: The password holds a line end or NUL character"},
            {"password of NUL alone", ann, nul, service, secret, SlapdServer::kBaseDN, "",
             "10111186 Active Directory bind error 211: The password holds a line end or NUL character"},
            {"password starting with NUL", ann, nul + "wrong", service, secret, SlapdServer::kBaseDN, "",
             "10111186 Active Directory bind error 211: The password holds a line end or NUL character"},
            {"service password starting with NUL", "", "", service, nul + "wrong", SlapdServer::kBaseDN, "(cn=*)",
             "10111186 Active Directory bind error 211: The password holds a line end or NUL character"},
            {"service DN cut to another account", "", "", service + nul + ",cn=x", secret, SlapdServer::kBaseDN,
             "(cn=*)", "10111186 Active Directory bind error 211: The DN holds a line end or NUL character"},
            {"base cut to another", "", "", service, secret, SlapdServer::kBaseDN + nul + "x", "(cn=*)",
             "10111180 LDAP search error 211: The base DN holds a line end or NUL character", true},
            {"filter cut to another", "", "", service, secret, SlapdServer::kBaseDN, "(cn=Readers)" + nul + "(cn=*)",
             "10111180 LDAP search error 211: The filter holds a line end or NUL character", true},
            {"DN holding a line end", ann + "\n", "ann-secret", service, secret, SlapdServer::kBaseDN, "",
             "10111186 Active Directory bind error 211: The DN holds a line end or NUL character"},
            {"password holding a line end", ann, "ann-secret\r\n", service, secret, SlapdServer::kBaseDN, "",
             "10111186 Active Directory bind error 211: The password holds a line end or NUL character"},
        };
        const networktest::LoopbackPort closed(networktest::LoopbackPort::Use::Closed);
        for (const auto& c : kCases) {
            // Against the server the cut text would pass; against a closed port a refusal before
            // anything is sent still comes as the refusal, not as a refused connection.
            for (int port : {server.Port(), closed.Port()}) {
                if (port == closed.Port() && c.bindsFirst)
                    continue;
                std::unique_ptr<GNLdapConnectionImp> connection(GNGetFactory()->CreateLdapConnection());
                connection->Configure(Bytes("127.0.0.1"), port, 3, Bytes(c.serviceDN), Bytes(c.servicePassword),
                                      Bytes(c.base), false);
                EXPECT_EQ(CodeAndTextRaisedBy([&] {
                              if (c.bindDN.empty())
                                  connection->Search(Bytes(c.filter));
                              else
                                  connection->Bind(Bytes(c.bindDN), Bytes(c.password));
                          }),
                          c.raised)
                    << c.what << " on port " << port;
                EXPECT_FALSE(connection->IsConnected()) << c.what;
            }
        }
    }
    GNNetworkTerminate();
}

class LdapBoundTest : public KitTest {};

// An answer past the bound fails the search at once, before its bytes are read or kept.
TEST_F(LdapBoundTest, AnAnswerPastTheBoundFailsTheSearch)
{
    networktest::OversizedLdapServer server;
    ASSERT_TRUE(server.IsRunning());
    std::unique_ptr<GNLdapConnectionImp> connection(GNGetFactory()->CreateLdapConnection());
    connection->Configure(Bytes("127.0.0.1"), server.Port(), 3, Bytes("cn=x"), Bytes("secret"), Bytes("dc=x"), false);
    EXPECT_EQ(CodeAndTextRaisedBy([&] { connection->Search(Bytes("(cn=*)")); }),
              "10111180 LDAP search error 602: An answer of the directory is larger than 256 MiB");
}

}  // namespace
