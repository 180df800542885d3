// Tests of the Base64 step and the encoded words of e-mail header texts.
#include <gtest/gtest.h>

#include "network/GNEmailHeader.h"
#include "NetworkTestSupport.h"

using namespace network_test;

namespace {

class EmailHeaderTest : public KitTest {};

TEST_F(EmailHeaderTest, Base64QuantumsAndEncodedWords)
{
    struct Case {
        std::string text;
        const char* base64;
    } cases[] = {
        {"abc", "YWJj"},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"", ""},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", "w6Tigqzwn5iA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BytesOf(GNEncodeHeaderText(Utf8(c.text), false)), c.base64) << c.text;
        std::string word = c.text.empty() ? "" : std::string("=?UTF-8?B?") + c.base64 + "?=";
        EXPECT_EQ(BytesOf(GNEncodeHeaderText(Utf8(c.text), true)), word) << c.text;
    }
    GBuffer other("xy");
    other.Append("zw");
    GNBase64EncodeQuantum(other);  // four bytes: left as they are
    EXPECT_EQ(BytesOf(other), "xyzw");
}

// Long texts become several words on whole characters, folded, each line short enough.
TEST_F(EmailHeaderTest, LongTextsAreSplitIntoWordsOnWholeCharacters)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "\xC3\xA4x";  // three bytes a round, so a split could cut a character
    std::string encoded = BytesOf(GNEncodeHeaderText(Utf8(text), true));
    EXPECT_EQ(BytesOf(GNEncodeHeaderText(Utf8(text), false)).find('\r'), std::string::npos);
    std::string decoded;
    size_t start = 0;
    int words = 0;
    while (start < encoded.size()) {
        size_t end = encoded.find("\r\n ", start);
        std::string word = encoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        ASSERT_LE(word.size(), 64u);
        ASSERT_EQ(word.compare(0, 10, "=?UTF-8?B?"), 0);
        ASSERT_EQ(word.compare(word.size() - 2, 2, "?="), 0);
        // Every word decodes to whole UTF-8 characters on its own.
        std::string payload = word.substr(10, word.size() - 12);
        const std::string part = DecodeBase64(payload);
        EXPECT_NE(static_cast<unsigned char>(part[0]) & 0xC0, 0x80u) << "a word starts inside a character";
        decoded += part;
        ++words;
        start = end == std::string::npos ? encoded.size() : end + 3;
    }
    EXPECT_EQ(decoded, text);
    EXPECT_GE(words, 3);
}

}  // namespace
