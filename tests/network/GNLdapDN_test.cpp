// Tests of the distinguished-name utilities and the escaping of filter values.
#include <gtest/gtest.h>

#include "network/GNLdapDN.h"
#include "NetworkTestSupport.h"

using namespace network_test;

namespace {

TEST(GNLdapDNTest, CommonNameIsTheUnescapedLeadingValue)
{
    struct Case {
        const char* dn;
        const char* commonName;
    } cases[] = {
        {"CN=Ann Lee,OU=Staff,DC=corp,DC=example", "Ann Lee"},
        {"cn=Lee\\, Ann,ou=Staff,dc=corp", "Lee, Ann"},
        {"cn=Lee\\2C Ann,ou=Staff", "Lee, Ann"},  // hex escape of the comma
        {"cn=a\\\\b,ou=Staff", "a\\b"},           // an escaped backslash leaves one
        {"cn=a\\\\,ou=Staff", "a\\"},             // ... and does not escape the comma after it
        {"cn=Lee\\, Ann", "Lee, Ann"},            // only comma escaped: the value runs to the end
        {"cN=\xC3\x84nn,dc=x", "\xC3\x84nn"},
        {"cn=Ann", ""},  // no comma at all
        {"ou=Staff,cn=Ann", ""},
        {"", ""},
        {"cn=trailing\\", ""},  // no comma: empty, and no read past the end
        {"cn=x\\", ""},
        {"cn=bad\\,", "bad,"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BytesOf(GNLdapGetCommonName(Bytes(c.dn))), c.commonName) << c.dn;
}

TEST(GNLdapDNTest, AccountNameJoinsDomainComponentsOrTakesThePrefix)
{
    struct Case {
        const char* dn;
        const char* account;
        const char* prefix;
        const char* expected;
    } cases[] = {
        {"CN=Ann,OU=Staff,DC=Corp,DC=Example", "alee", "", "alee@Corp.Example"},
        {"CN=Ann,OU=Staff,DC=Corp,DC=Example", "alee", "CORP", "CORP\\alee"},
        {"CN=Ann,OU=Staff", "alee", "", ""},
        {"CN=Ann,OU=Staff", "alee", "CORP", ""},
        {"cn=Ann,dc=corp", "", "", "@corp"},
        {"cn=Ann, dc=corp, dc=example", "ann", "", "ann@corp.example"},
        {"cn=Fordc=evil,dc=corp", "ann", "", "ann@corp"},  // "dc=" inside a value is no component
        {"cn=Ann,dc=", "ann", "", ""},                     // an empty domain
    };
    for (const Case& c : cases)
        EXPECT_EQ(BytesOf(GNLdapMakeAccountName(Bytes(c.dn), Bytes(c.account), Bytes(c.prefix))), c.expected)
            << c.dn << " / " << c.prefix;
}

TEST(GNLdapDNTest, FilterValuesAreEscaped)
{
    EXPECT_EQ(BytesOf(GNLdapEscapeFilterValue(Bytes(std::string("a*b(c)d\\e\0f", 11)))), "a\\2ab\\28c\\29d\\5ce\\00f");
    EXPECT_EQ(BytesOf(GNLdapEscapeFilterValue(Bytes("plain \xC3\xA4"))), "plain \xC3\xA4");
}

}  // namespace
