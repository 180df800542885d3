#include <gtest/gtest.h>

#include <iterator>

#include "base/messages/GLocalizedText.h"
#include "base/files/GPathName.h"
#include "StringTablesTestSupport.h"

using namespace string_tables_test;

namespace {

// English and a French table that lacks 920003; "Neutral" holds 920009 only.
class LocalizedTextTest : public StringTablesTest {
protected:
    static void SetUpTestSuite()
    {
        StringTablesTest::SetUpTestSuite();
        const GStringTableEntry english[] = {
            {920001, "Moving %1 to %2"}, {-1, "File is locked"}, {-1, "Volume is locked"},
            {-1, "count %1, size %2"},   {-1, "[%1]"},
        };
        const GStringTableEntry french[] = {
            {920001, "D\xE9placement de %1 vers %2"},
            {-1, "Fichier verrouill\xE9"},
            {920005, "<%1>"},
        };
        const GStringTableEntry neutral[] = {{920009, "neutral"}};
        Register("enUS", english, int32_t(std::size(english)));
        Register("frFR", french, int32_t(std::size(french)));
        Register("Neutral", neutral, 1);
    }
};

GLocalizedText Moving(const char* from, const char* to)
{
    GLocalizedText text(920001);
    text.AddArgument(GString(from));
    text.AddArgument(GString(to));
    return text;
}

GLocalizedText Literal(const char* text)
{
    return GLocalizedText(GString(text));
}

TEST_F(LocalizedTextTest, RendersIdsAndLiteralsWithTheirArguments)
{
    struct Case {
        const char* name;
        GLocalizedText text;
        const char* english;
    };
    GLocalizedText literalWithArgument = Literal("%1 and %s");
    literalWithArgument.AddArgument(GString("x"));
    GLocalizedText typed(920004);
    typed.AddNumberArgument(-42);
    typed.AddLengthArgument(72.0);
    GLocalizedText nestedId(920005);
    nestedId.AddStringIDArgument(920002);
    GLocalizedText missingId(920005);
    missingId.AddStringIDArgument(920099);
    const Case cases[] = {
        {"two texts", Moving("/a", "/b"), "Moving /a to /b"},
        {"no arguments keeps placeholders", GLocalizedText(920001), "Moving %1 to %2"},
        {"literal keeps its %1", Literal("100%1"), "100%1"},
        {"literal with an argument", literalWithArgument, "x and x"},
        {"number and length", typed, "count -42, size 72 pt"},
        {"string-id argument", nestedId, "[File is locked]"},
        {"missing string-id argument is empty", missingId, "[]"},
        {"unknown id", GLocalizedText(920099), ""},
        {"neutral id is not rendered", GLocalizedText(920009), ""},
        {"empty", GLocalizedText(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(c.text.GetText()), c.english) << c.name;
    EXPECT_EQ(Utf8(GLookupString(920009)), "neutral");
}

TEST_F(LocalizedTextTest, WholeMessageFallsBackToEnglishWhenAnyIdIsMissing)
{
    ASSERT_TRUE(GSetLanguage(GString("frFR")));
    GLocalizedText context = Moving("/a", "/b");
    context.Append(Literal(": "));

    GLocalizedText known(context);
    known.Append(GLocalizedText(920002));
    EXPECT_EQ(Utf8(known.GetText()), "D\xC3\xA9placement de /a vers /b: Fichier verrouill\xC3\xA9");

    GLocalizedText missing(context);
    missing.Append(GLocalizedText(920003));  // not in French: every part in English
    EXPECT_EQ(Utf8(missing.GetText()), "Moving /a to /b: Volume is locked");

    // A string-id argument is looked up in the rendering language, without fallback.
    GLocalizedText argument(920005);
    argument.AddStringIDArgument(920003);
    EXPECT_EQ(Utf8(argument.GetText()), "<>");
}

TEST_F(LocalizedTextTest, AppendJoinsWithoutLosingIds)
{
    GLocalizedText empty;
    empty.Append(GLocalizedText(920002));
    EXPECT_EQ(Utf8(empty.GetText()), "File is locked");

    GLocalizedText unchanged(920002);
    unchanged.Append(GLocalizedText());
    unchanged.Append(Literal(""));
    EXPECT_EQ(Utf8(unchanged.GetText()), "File is locked");

    GLocalizedText twice = Literal("a");
    twice.Append(Literal("b"));
    twice.Append(Literal("c"));
    EXPECT_EQ(Utf8(twice.GetText()), "abc");
    EXPECT_FALSE(twice.IsEmpty());

    // Joining with itself copies first.
    twice.Append(twice);
    EXPECT_EQ(Utf8(twice.GetText()), "abcabc");
    GLocalizedText self(920002);
    self.Append(self);
    EXPECT_EQ(Utf8(self.GetText()), "File is lockedFile is locked");
}

GPathName PathOf(const std::string& utf8)
{
    return GPathName(GString(utf8.c_str(), GUTF8Encoding::GetInstance(), true));
}

// The message keeps its own copy of each path and shows its stored text; a name comes out with
// the bytes it went in with: a decomposed e-acute and a four-byte character stay as they are.
TEST_F(LocalizedTextTest, PathArgumentsAreCopiedAndRenderedByteForByte)
{
    const std::string decomposed = "/Users/ann/cafe\xCC\x81";
    const std::string fourBytes = "/Users/ann/\xF0\x9F\x98\x80";
    GPathName from = PathOf(decomposed);
    GLocalizedText moving(920001);
    moving.AddArgument(from);
    moving.AddArgument(PathOf(fourBytes + "/./tickets/../flow.xml"));
    from.SetPath(GString("/elsewhere"));
    const std::string english = "Moving " + decomposed + " to " + fourBytes + "/flow.xml";
    EXPECT_EQ(Utf8(moving.GetText()), english);

    GLocalizedText joined(moving);
    joined.Append(Literal(": "));
    joined.Append(GLocalizedText(920002));
    GLocalizedText assigned;
    assigned = joined;
    moving.ClearArguments();
    EXPECT_EQ(Utf8(joined.GetText()), english + ": File is locked");
    ASSERT_TRUE(GSetLanguage(GString("frFR")));
    EXPECT_EQ(Utf8(assigned.GetText()),
              "D\xC3\xA9placement de " + decomposed + " vers " + fourBytes + "/flow.xml: Fichier verrouill\xC3\xA9");
}

TEST_F(LocalizedTextTest, CopiesAreDeepAndSelfAssignmentKeepsTheMessage)
{
    GLocalizedText original = Moving("/a", "/b");
    original.Append(Literal("!"));
    GLocalizedText copy(original);
    GLocalizedText assigned;
    assigned = original;
    original.ClearArguments();  // the "%1%2" root loses its parts
    EXPECT_EQ(Utf8(original.GetText()), "%1%2");
    EXPECT_EQ(Utf8(copy.GetText()), "Moving /a to /b!");
    EXPECT_EQ(Utf8(assigned.GetText()), "Moving /a to /b!");

    GLocalizedText& alias = assigned;
    assigned = alias;
    EXPECT_EQ(Utf8(assigned.GetText()), "Moving /a to /b!");

    EXPECT_TRUE(GLocalizedText().IsEmpty());
    GLocalizedText argumentsOnly;
    argumentsOnly.AddArgument(GString("x"));
    EXPECT_TRUE(argumentsOnly.IsEmpty());
}

}  // namespace
