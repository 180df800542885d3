// Tests of the distinguished-name utilities and the escaping of filter values.
#include <gtest/gtest.h>

#include "network/directory/GNLdapDN.h"
#include "tests/network/support/NetworkTestSupport.h"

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

// Special characters and bytes outside well-formed UTF-8 are escaped; whole characters of any
// length stay as they are.
TEST(GNLdapDNTest, FilterValuesAreEscaped)
{
    const struct {
        std::string value;
        const char* escaped;
    } cases[] = {
        {std::string("a*b(c)d\\e\0f", 11), "a\\2ab\\28c\\29d\\5ce\\00f"},
        {"plain \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80", "plain \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"caf\xE9", "caf\\e9"},                    // Latin-1, not UTF-8
        {"\xC3(", "\\c3\\28"},                     // a lead byte without its continuation
        {"\xC3", "\\c3"},                          // cut off at the end
        {"\x80\xBF", "\\80\\bf"},                  // stray continuation bytes
        {"\xC0\xAF", "\\c0\\af"},                  // an overlong "/"
        {"\xED\xA0\x80", "\\ed\\a0\\80"},          // a surrogate
        {"\xF4\x90\x80\x80", "\\f4\\90\\80\\80"},  // above U+10FFFF
        {"\xE2\x82*", "\\e2\\82\\2a"},             // a three-byte character cut by "*"
    };
    for (const auto& c : cases)
        EXPECT_EQ(BytesOf(GNLdapEscapeFilterValue(Bytes(c.value))), c.escaped) << c.value;
}

}  // namespace
