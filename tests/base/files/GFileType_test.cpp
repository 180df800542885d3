#include <gtest/gtest.h>

#include <string>

#include "FilesTestSupport.h"
#include "base/files/GFileType.h"
#include "base/messages/GStringTables.h"
#include "base/files/PMacFileTypeImp.h"

namespace {

using files_test::Utf8;
using files_test::Utf8Of;

// The registry with its built-in records and names, made anew for each test.
class GFileTypeTest : public files_test::FilesTest {
protected:
    static void SetUpTestSuite()
    {
        LibraryTest::SetUpTestSuite();
        GStringTablesInit();
        // Whether the library's start registered the built-in records (restored at the end).
        builtInsAtStart_ = GFileType::GetByExtension(GString("pdf"))->GetID() == 7000;
    }
    static void TearDownTestSuite()
    {
        GFileType::UnregisterAll();
        if (builtInsAtStart_)
            GFileType::RegisterBuiltInTypes();
        GStringTablesExit();
        LibraryTest::TearDownTestSuite();
    }
    // Each test starts from the built-in records alone.
    void SetUp() override
    {
        GFileType::UnregisterAll();
        GFileType::RegisterBuiltInTypes();
    }
    void TearDown() override { GFileTypeImp::SetInstance(nullptr); }

private:
    static inline bool builtInsAtStart_ = false;
};

// Names every extension and code pair, so that tests can see the implementation is asked.
class FakeKinds : public GFileTypeImp {
public:
    bool GetKindForExtension(const GString& extension, GString& kind) override
    {
        kind = Utf8("kind of " + Utf8Of(extension));
        return true;
    }
    bool GetKindForTypeCreator(uint32_t creator, uint32_t type, GString& kind) override
    {
        kind = Utf8("codes " + std::to_string(creator) + "/" + std::to_string(type));
        return true;
    }
};

constexpr uint32_t Code(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

TEST_F(GFileTypeTest, LooksUpBuiltInRecordsByExtension)
{
    const struct {
        const char* extension;
        int32_t id;
        int32_t kindNumber;
    } cases[] = {
        {"PDF", 7000, 1}, {"pdf", 7000, 1},  {"xml", 7023, 26}, {"XmL", 7023, 26},
        {"pf", 7005, 8},  {"exe", 7016, 10}, {"ase", 7234, 39},
    };
    for (const auto& c : cases) {
        const GFileType* type = GFileType::GetByExtension(GString(c.extension));
        ASSERT_NE(type, nullptr) << c.extension;
        EXPECT_EQ(type->GetID(), c.id) << c.extension;
        EXPECT_EQ(type->GetKindNumber(), c.kindNumber) << c.extension;
        EXPECT_TRUE(type->GetName().IsEmpty()) << c.extension;
    }
}

TEST_F(GFileTypeTest, LooksUpByCodesExactThenWildcard)
{
    const struct {
        const char* creator;
        const char* type;
        const char* extension;
        int32_t id;
    } cases[] = {
        {"CARO", "PDF ", "", 7000},     // exact, any extension
        {"XPR3", "XML ", "xml", 7024},  // the first exact match of two
        {"ttxt", "TEXT", "txt", 7007},  // wildcard: the record's creator is "????"
        {"????", "prof", "icm", 7005},  // wildcard on the caller's side
        {"????", "????", "xml", 7023},  // both "????": found by the exact pass only
        {"LMAN", "TEXT", "", 7008},     // the first of several exact matches
    };
    for (const auto& c : cases) {
        const GFileType* type = GFileType::GetByCodes(GBuffer(c.creator), GBuffer(c.type), GString(c.extension));
        EXPECT_EQ(type->GetID(), c.id) << c.creator << "/" << c.type << "/" << c.extension;
    }
}

TEST_F(GFileTypeTest, MakesAndKeepsRecordsForWhatItDoesNotKnow)
{
    // The extension comparison of the code lookup is exact, so "ACT" is no match for "act".
    GFileType* made = GFileType::GetByCodes(GBuffer("8BIM"), GBuffer("8BCT"), GString("ACT"));
    EXPECT_EQ(made->GetID(), -1);
    EXPECT_EQ(made->GetKindNumber(), 0);
    EXPECT_EQ(GFileType::GetByExtension(GString("act"))->GetID(), 7232);
    EXPECT_EQ(GFileType::GetByCodes(GBuffer("8BIM"), GBuffer("8BCT"), GString("ACT")), made);

    // Both "????" never match in the wildcard pass.
    EXPECT_EQ(GFileType::GetByCodes(GBuffer("ABCD"), GBuffer("EFGH"), GString("printsettings"))->GetID(), -1);

    GFileType* unknown = GFileType::GetByExtension(GString("Qzx"));
    EXPECT_EQ(unknown->GetID(), -1);
    EXPECT_EQ(unknown->GetCreator(), GBuffer("????"));
    EXPECT_EQ(unknown->GetType(), GBuffer("????"));
    EXPECT_TRUE(unknown->GetName().IsEmpty());
    EXPECT_EQ(Utf8Of(unknown->GetExtension()), "Qzx");
    EXPECT_EQ(GFileType::GetByExtension(GString("QZX")), unknown);
}

TEST_F(GFileTypeTest, CodesAreBigEndianBothWays)
{
    const GFileType* pdf = GFileType::GetByExtension(GString("pdf"));
    EXPECT_EQ(pdf->GetCreatorCode(), Code("CARO"));
    EXPECT_EQ(pdf->GetTypeCode(), Code("PDF "));
    EXPECT_EQ(GFileType::GetByCodes(Code("CARO"), Code("PDF "), GString()), pdf);
    EXPECT_EQ(GFileTypeCodeBuffer(Code("ASE ")), GBuffer("ASE "));
}

TEST_F(GFileTypeTest, NamesNewRecordsThroughTheInstalledImplementation)
{
    GFileTypeImp::SetInstance(new FakeKinds);
    EXPECT_EQ(Utf8Of(GFileType::GetByExtension(GString("abc"))->GetName()), "kind of abc");
    const GFileType* byCodes = GFileType::GetByCodes(Code("ABCD"), Code("EFGH"), GString("zz"));
    EXPECT_EQ(Utf8Of(byCodes->GetName()), "codes " + std::to_string(Code("ABCD")) + "/" + std::to_string(Code("EFGH")));

    // The platform's implementation has no kind names here.
    GFileTypeImp::SetInstance(new PMacFileTypeImp);
    GString kind = Utf8("left over");
    EXPECT_FALSE(GFileTypeImp::GetInstance()->GetKindForExtension(GString("pdf"), kind));
    EXPECT_TRUE(kind.IsEmpty());
    EXPECT_FALSE(GFileTypeImp::GetInstance()->GetKindForTypeCreator(Code("CARO"), Code("PDF "), kind));
    EXPECT_TRUE(GFileType::GetByExtension(GString("def"))->GetName().IsEmpty());
}

TEST_F(GFileTypeTest, RegistersTheEnglishKindNames)
{
    const struct {
        int32_t id;
        const char* text;
    } cases[] = {
        {7000, "PDF Files"},
        {7009, "QuarkXPress PDF Export Options"},
        {7025, "QuarkXPress PS Output Style"},
        {7200, "Undefined"},
        {7221, "ICC Profile"},
        {7223, "XML"},
        {7234, "Adobe Swatch Exchange"},
        {7021, ""},
        {7224, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8Of(GLookupString(unsigned(c.id))), c.text) << c.id;
}

TEST_F(GFileTypeTest, UnregisterAllEmptiesTheRegistry)
{
    GFileType::UnregisterAll();
    EXPECT_EQ(GFileType::GetByExtension(GString("pdf"))->GetID(), -1);
    GFileType::UnregisterAll();
    GFileType::RegisterBuiltInTypes();
    EXPECT_EQ(GFileType::GetByExtension(GString("pdf"))->GetID(), 7000);
}

}  // namespace
