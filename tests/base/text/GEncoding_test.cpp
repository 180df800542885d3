#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "EncodingTestSupport.h"
#include "base/text/GEncoding.h"

using namespace encoding_test;

namespace {

// A source whose decoding gives a chosen result and text.
class FakeSource : public GEncoding {
public:
    FakeSource(int result, GBuffer units) : result_(result), units_(units) {}
    int ConvertFrom(const GBuffer&, const GEncoding*, GBuffer&) const override { return 0; }
    int ToUnicode(const GBuffer&, const GEncoding*, GBuffer& out) const override
    {
        out = units_;
        return result_;
    }
    // Lower-case bytes are named by their capitals.
    bool GetGlyphName(const GCharCode& code, GBuffer& name) const override
    {
        const bool named = code.GetLength() == 1 && code.GetValue() >= 'a' && code.GetValue() <= 'z';
        name = named ? GBuffer(std::string(1, char(code.GetValue() - 'a' + 'A')).c_str()) : GBuffer();
        return named;
    }
    void GetCode(const GBuffer&, GCharCode& code) const override { code.Clear(); }
    const GBuffer& GetName() const override
    {
        static const GBuffer name("FakeSource");
        return name;
    }

private:
    int result_;
    GBuffer units_;
};

// Letters A..Z as the bytes 1..26 and "@" as itself; byte 0x7F is the glyph "Euro", which has
// no way in from UTF-16 here, so only the glyph route reaches it.
class LetterEncoding : public GCustomEncoding {
public:
    int ToUnicode(const GBuffer&, const GEncoding*, GBuffer&) const override { return 0; }
    int FromUnicode(const GBuffer& utf16, GBuffer& out) const override
    {
        out.SetLength(0);
        int result = kConversionOK;
        for (uint16_t unit : UnitsOf(utf16)) {
            const bool letter = unit >= 'A' && unit <= 'Z';
            out.Append(char(letter ? unit - 'A' + 1 : 0x40));
            if (!letter && unit != 0x40)
                result = unit == 0xFFFF ? kConversionFailed : kConversionSubstituted;
            if (result == kConversionFailed)
                break;
        }
        return result;
    }
    bool GetGlyphName(const GCharCode&, GBuffer&) const override { return false; }
    void GetCode(const GBuffer& name, GCharCode& code) const override
    {
        if (name == GBuffer("Euro"))
            code.SetByte(0x7F);
        else if (name.GetLength() == 1 && name.GetBytes()[0] >= 'A' && name.GetBytes()[0] <= 'Z')
            code.SetByte(name.GetBytes()[0] - 'A' + 1);
        else
            code.Clear();
    }
    const GBuffer& GetName() const override
    {
        static const GBuffer name("LetterEncoding");
        return name;
    }
};

class GEncodingTest : public EncodingTest {};

struct TwoStepCase {
    const char* what;
    int decoded;
    GBuffer units;
    bool toLetters;  // else WinAnsi
    std::vector<uint8_t> bytes;
    int result;
};

TEST_F(GEncodingTest, TwoStepConversionsCombineBothResults)
{
    LetterEncoding letters;
    const int ok = kConversionOK;
    const int sub = kConversionSubstituted;
    const int failed = kConversionFailed;
    const TwoStepCase cases[] = {
        {"both clean", ok, Units({0x41}), false, {0x41}, ok},
        {"both substituted", sub, Units({0x0080}), false, {0x40}, sub},
        {"encoding substituted", ok, Units({0x0080}), false, {0x40}, ok | sub},
        {"decoding substituted", sub, Units({0x41}), false, {0x41}, sub | ok},
        {"encoding failed", ok, Units({0x41, 0xFFFF}), true, {0x01, 0x40}, ok | failed},
        {"decoding failed", failed, Units({0x41}), false, {}, failed},
        {"decoding failed before a custom target", failed, Units({0x41}), true, {}, failed},
    };
    for (const TwoStepCase& c : cases) {
        FakeSource source(c.decoded, c.units);
        GBuffer out = Bytes({0x99, 0x99});  // earlier contents never survive
        const int result =
            c.toLetters ? source.ToEncoding(GBuffer("x"), &letters, out) : source.ToWinAnsi(GBuffer("x"), nullptr, out);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(BytesOf(out), c.bytes) << c.what;
    }
}

struct CustomCase {
    const char* what;
    GBuffer in;
    const GEncoding* from;
    std::vector<uint8_t> bytes;
    int result;
};

TEST_F(GEncodingTest, CustomEncodingsConvertThroughUnicodeThenGlyphNames)
{
    LetterEncoding letters;
    const FakeSource undecodable(kConversionFailed, GBuffer());
    const CustomCase cases[] = {
        {"through UTF-16", Units({'A', 'B'}), &Unicode(), {0x01, 0x02}, kConversionOK},
        {"empty", GBuffer(), &UTF8(), {}, kConversionOK},
        // U+20AC has no letter, but its glyph name "Euro" has one.
        {"glyph route from UTF-16", Units({'A', 0x20AC}), &Unicode(), {0x01, 0x7F}, kConversionOK},
        {"glyph route from bytes", GBuffer("ab"), &undecodable, {0x01, 0x02}, kConversionOK},
        // Both routes fail: the first route's text and result.
        {"both routes fail", Units({'A', 0x00E9}), &Unicode(), {0x01, 0x40}, kConversionSubstituted},
        // A decoding that substituted is still encoded (byte 5 has no name for the glyph route).
        {"decoding substituted", Bytes({0x05, 'A'}), &ASCII(), {0x40, 0x01}, kConversionSubstituted},
        {"decoding failed", Bytes({'A', 0xC3}), &UTF8(), {}, kConversionFailed},
    };
    for (const CustomCase& c : cases) {
        GBuffer out = Bytes({0x99});
        EXPECT_EQ(letters.ConvertFrom(c.in, c.from, out), c.result) << c.what;
        EXPECT_EQ(BytesOf(out), c.bytes) << c.what;
    }
}

TEST_F(GEncodingTest, BaseAnswers)
{
    EXPECT_EQ(GEncoding::GetSubstituteChar(), 0x40);
    EXPECT_EQ(ASCII().GetCStringLength("abc"), 3);
    EXPECT_EQ(ASCII().GetCStringLength(nullptr), 0);
    EXPECT_EQ(ASCII().GetName(), GBuffer("ASCIIEncoding"));
    EXPECT_EQ(Unicode().GetName(), GBuffer("UnicodeEncoding"));
}

// Counts its deletions, to watch the references a slot holds.
class CountedEncoding : public GUnicodeEncoding {
public:
    explicit CountedEncoding(int& deleted) : deleted_(deleted) {}
    ~CountedEncoding() override { ++deleted_; }

private:
    int& deleted_;
};

TEST(GEncodingSlot, HoldsOneReferenceAndSurvivesReinstallingTheSame)
{
    int deleted = 0;
    GEncodingSlot<GUnicodeEncoding> slot;
    auto* first = new CountedEncoding(deleted);
    slot.Set(first);
    slot.Set(first);
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(slot.Get(), first);
    slot.Set(new CountedEncoding(deleted));
    EXPECT_EQ(deleted, 1);
    slot.Set(nullptr);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(slot.Get(), nullptr);
}

// Without a started library the encodings still convert (no glyph names), from many threads.
TEST(GEncodingWithoutLibrary, ConvertsFromSeveralThreads)
{
    std::vector<std::thread> threads;
    std::vector<int> results(8, 0);
    for (int& result : results) {
        threads.emplace_back([&result] {
            GASCIIEncoding ascii;
            GUTF8Encoding utf8;
            for (int i = 0; i < 200 && result == 0; ++i) {
                GBuffer out;
                if (utf8.ToWinAnsi(Bytes({0x41, 0xE2, 0x82, 0xAC}), nullptr, out) != kConversionOK ||
                    BytesOf(out) != std::vector<uint8_t>{0x41, 0x80} ||
                    ascii.ConvertFrom(Bytes({0xC3, 0xA9}), &utf8, out) != (kConversionOK | kConversionSubstituted))
                    result = 1;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(results, std::vector<int>(8, 0));
}

}  // namespace
