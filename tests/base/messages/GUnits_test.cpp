#include <gtest/gtest.h>

#include <string>

#include "StringTablesTestSupport.h"

using namespace string_tables_test;

namespace {

const char* gPreferredUnit = nullptr;  // null: no "Unit" setting

bool FakeSettings(const GBuffer& section, const GBuffer& key, GString& value)
{
    if (gPreferredUnit == nullptr || section != GBuffer("General") || key != GBuffer("Unit"))
        return false;
    value = GString(gPreferredUnit);
    return true;
}

class UnitsTest : public StringTablesTest {
protected:
    void SetUp() override { GSetUnitSettingReader(FakeSettings); }
    void TearDown() override
    {
        GSetUnitSettingReader(nullptr);
        gPreferredUnit = nullptr;
        StringTablesTest::TearDown();
    }

    static std::string Format(double points)
    {
        GString out;
        GFormatUnitValue(out, 4, points);
        return Utf8(out);
    }
};

TEST_F(UnitsTest, NamesAndIndexes)
{
    const char* names[] = {"pt", "p", "in", "cm", "mm"};
    for (int32_t index = 0; index < kUnitCount; ++index) {
        EXPECT_EQ(Utf8(GGetUnitName(index)), names[index]);
        EXPECT_EQ(GGetUnitIndex(GString(names[index])), index);
    }
    EXPECT_TRUE(GGetUnitName(-1).IsEmpty());
    EXPECT_TRUE(GGetUnitName(kUnitCount).IsEmpty());
    EXPECT_EQ(GGetUnitIndex(GString("IN")), 0);
    EXPECT_EQ(GGetUnitIndex(GString()), 0);
}

TEST_F(UnitsTest, FormatsPointsInThePreferredUnit)
{
    struct Case {
        const char* preference;
        double points;
        const char* text;
    };
    const Case cases[] = {
        {nullptr, 72, "72 pt"}, {"pt", 10.123456, "10.1235 pt"}, {"p", 18, "1.5 p"},
        {"in", 72, "1 in"},     {"in", 1, "0.01389 in"},  // one decimal more for inches
        {"cm", 72, "2.54 cm"},  {"cm", 1, "0.03528 cm"},         {"mm", 72, "25.4 mm"},
        {"mm", 1, "0.3528 mm"}, {"furlong", 72, "72 pt"},
    };
    for (const Case& c : cases) {
        gPreferredUnit = c.preference;
        EXPECT_EQ(Format(c.points), c.text) << (c.preference ? c.preference : "(none)");
    }
}

}  // namespace
