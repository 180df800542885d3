// Tests of the Base64 step and the encoded words of e-mail header texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/mail/GNEmailHeader.h"
#include "tests/network/support/NetworkTestSupport.h"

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

// The UTF-8 bytes each encoded word of a header text carries, in order; a word that is not a
// well-formed encoded word of at most 64 characters adds a mark the expectations never hold.
std::vector<std::string> WordPayloads(const std::string& encoded)
{
    std::vector<std::string> payloads;
    for (size_t start = 0; start < encoded.size();) {
        const size_t end = encoded.find("\r\n ", start);
        const std::string word = encoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (word.size() > 64 || word.compare(0, 10, "=?UTF-8?B?") != 0 || word.compare(word.size() - 2, 2, "?=") != 0)
            payloads.push_back("malformed word: " + word);
        else
            payloads.push_back(DecodeBase64(word.substr(10, word.size() - 12)));
        start = end == std::string::npos ? encoded.size() : end + 3;
    }
    return payloads;
}

std::string Repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Long texts become several folded words of at most 39 bytes each, every word ending on a whole
// character: with 2- and 4-byte characters a split at 39 bytes would fall inside one.
TEST_F(EmailHeaderTest, LongTextsAreSplitIntoWordsOnWholeCharacters)
{
    const std::string twoBytes = "\xC3\xA4";
    const std::string fourBytes = "\xF0\x9F\x98\x80";
    const struct {
        std::string text;
        std::vector<size_t> wordBytes;
    } cases[] = {
        {Repeated(twoBytes, 30), {38, 22}},
        {Repeated(fourBytes, 15), {36, 24}},
        {"a" + Repeated(fourBytes, 15), {37, 24}},
        {Repeated(twoBytes + "x", 40), {39, 39, 39, 3}},
        {Repeated("x", 39), {39}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> payloads = WordPayloads(BytesOf(GNEncodeHeaderText(Utf8(c.text), true)));
        std::vector<size_t> sizes;
        std::string joined;
        for (const std::string& payload : payloads) {
            sizes.push_back(payload.size());
            joined += payload;
        }
        EXPECT_EQ(sizes, c.wordBytes) << c.text;
        EXPECT_EQ(joined, c.text);
        EXPECT_EQ(BytesOf(GNEncodeHeaderText(Utf8(c.text), false)).find('\r'), std::string::npos);
    }
}

}  // namespace
