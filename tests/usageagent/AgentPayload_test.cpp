#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "usageagent/AgentPayload.h"
#include "base/text/GASCIIEncoding.h"
#include "base/core/GBuffer.h"
#include "usageagent/GDecryptInStream.h"
#include "usageagent/GHexDecode.h"
#include "usageagent/GMemoryInStream.h"
#include "UsageAgentTestSupport.h"

using namespace usageagent_test;

namespace {

std::string Bytes(const GBuffer& buffer)
{
    return std::string(buffer.GetBytes() ? buffer.GetBytes() : "", size_t(buffer.GetLength()));
}

// The payload of a text as the product's programs send it.
std::string Encoded(const std::string& text)
{
    return Bytes(EncodeAgentPayload(GBuffer(text.data(), int32_t(text.size()))));
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Decoded(const std::string& payload)
{
    return Bytes(
        DecodeAgentPayload(GString(payload.data(), int32_t(payload.size()), GASCIIEncoding::GetInstance(), true))
            .GetBuffer());
}

class AgentPayload : public LibraryTest {};

// The scrambler is shared with the programs that send: its output for known texts must never change.
TEST_F(AgentPayload, EncodesWithTheSharedScrambler)
{
    EXPECT_EQ(Encoded("A"), "31");
    EXPECT_EQ(Encoded("#BEGINDICT"), "D3342D2F39382E39331E");
    EXPECT_EQ(Encoded(""), "");
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(UnscramblePayloadByte(ScramblePayloadByte(uint8_t(c))), c);
}

TEST_F(AgentPayload, DecodesPayloadsAndTurnsEveryMalformedOneIntoTheEmptyText)
{
    const std::string hello = Encoded("hello");  // 10 digits
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F"
                             "e \xF0\x9F\x98\x80";
    // The high digit of the last byte alone, as the byte it makes with a low half of 0.
    const std::string halfByte(1,
                               char(UnscramblePayloadByte(uint8_t(std::stoi(hello.substr(8, 1), nullptr, 16) << 4))));
    struct Case {
        const char* name;
        std::string payload;
        std::string text;
    } const cases[] = {
        {"upper case", hello, "hello"},
        {"lower case", Lower(hello), "hello"},
        {"mixed case", Lower(hello.substr(0, 5)) + hello.substr(5), "hello"},
        {"white space between and within pairs",
         " " + hello.substr(0, 1) + "\t" + hello.substr(1, 4) + "\r\n\v\b" + hello.substr(5, 3) + " " +
             hello.substr(8) + " ",
         "hello"},
        {"UTF-8 text", Encoded(utf8), utf8},
        {"odd count with end mark", hello.substr(0, 9) + ">", "hell" + halfByte},
        {"odd count without end mark", hello.substr(0, 9), "hell"},
        {"end mark stops the data", hello + ">" + "zz\x01 ok", "hello"},
        {"end mark alone", ">", ""},
        {"empty", "", ""},
        {"white space only", " \t\r\n ", ""},
        {"junk letter", hello.substr(0, 4) + "g" + hello.substr(4), ""},
        {"junk at the end", hello + "!", ""},
        {"NUL before the end mark", hello.substr(0, 2) + std::string(1, '\0') + hello.substr(2), ""},
        {"form feed", hello + "\f", ""},
        {"byte outside ASCII", hello + "\xC3", ""},
        {"text instead of digits", "hello", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decoded(c.payload), c.text) << c.name;
}

// Small reads through the whole chain: a pending digit waits across white space and reads.
TEST_F(AgentPayload, DecodingStreamsReadInSmallSteps)
{
    GBuffer payload(" 3 1\t31 3>31");
    GMemoryInStream memory(&payload);
    GHexDecode hex(&memory);
    GDecryptInStream decrypt(&hex);
    GBuffer out;
    EXPECT_EQ(decrypt.Read(out, 1), 1);
    EXPECT_EQ(Bytes(out), "A");
    EXPECT_EQ(decrypt.Read(out, 5), 2);
    EXPECT_EQ(Bytes(out), std::string("A") + char(UnscramblePayloadByte(0x30)));
    EXPECT_EQ(decrypt.Read(out, 5), -1);
    EXPECT_EQ(out.GetLength(), 0);
    hex.Reset();
    EXPECT_EQ(decrypt.Read(out, 100), 3);
}

TEST_F(AgentPayload, MemoryStreamMovesOnlyWithinItsBytes)
{
    GBuffer bytes("abcdef");
    GMemoryInStream stream(&bytes);
    GBuffer out;
    EXPECT_EQ(stream.ResetToMark(), -1) << "no mark: nothing moves";
    EXPECT_EQ(stream.Read(out, 4), 4);
    EXPECT_EQ(stream.PushBack(10), 4) << "stops at the start";
    EXPECT_EQ(stream.Skip(2), 2);
    EXPECT_EQ(stream.Mark(), 2);
    EXPECT_EQ(stream.Read(out, 10), 4);
    EXPECT_EQ(Bytes(out), "cdef");
    EXPECT_EQ(stream.Read(out, 1), -1);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(stream.Skip(5), 0);
    GInStream* clone = stream.Clone();
    EXPECT_EQ(stream.ResetToMark(), 4);
    EXPECT_EQ(stream.ResetToMark(), -1) << "the mark ends when used";
    bytes.Assign("zzzzzz");  // the clone reads its own copy, still at the end with the mark at 2
    EXPECT_EQ(clone->Read(out, 1), -1);
    EXPECT_EQ(static_cast<GMemoryInStream*>(clone)->ResetToMark(), 4);
    EXPECT_EQ(clone->Read(out, 2), 2);
    EXPECT_EQ(Bytes(out), "cd");
    delete clone;
    stream.Reset();
    EXPECT_EQ(stream.Read(out, 1), 1);
    EXPECT_EQ(Bytes(out), "z");
    EXPECT_EQ(stream.GetSize(), 6);
}

}  // namespace
