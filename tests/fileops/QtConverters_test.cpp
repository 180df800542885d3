#include <gtest/gtest.h>

#include "base/core/GLibrary.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"
#include "fileops/QtConverters.h"

namespace {

class QtConvertersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(GLibraryInit()); }
    static void TearDownTestSuite() { GLibraryExit(); }
};

QString fromUnits(std::initializer_list<char16_t> units)
{
    return QString(reinterpret_cast<const QChar*>(units.begin()), int(units.size()));
}

TEST_F(QtConvertersTest, LineEndsBecomeLineFeedsAndTextEndsAtAZeroByte)
{
    struct Case {
        const char* bytes;
        int length;
        const char* expected;
    } cases[] = {
        {"a\r\nb\rc\n", 7, "a\nb\nc\n"},
        {"\r\r\n", 3, "\n\n"},
        {"\r\n\r\n", 4, "\n\n"},
        {"ab\0cd", 5, "ab"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        const GBuffer bytes(c.bytes, c.length);
        EXPECT_EQ(toQString(bytes), QString(c.expected)) << c.bytes;
        EXPECT_EQ(bytes, GBuffer(c.bytes, c.length)) << "the argument stays unchanged";
        const GString text(bytes, GUTF8Encoding::GetInstance(), true);
        EXPECT_EQ(toQString(text), QString(c.expected)) << c.bytes;
    }
}

TEST_F(QtConvertersTest, TextWithoutLineEndsRoundTripsInBothForms)
{
    const QString texts[] = {
        "plain",
        QString::fromUtf8("caf\xC3\xA9"),
        QString::fromUtf8("cafe\xCC\x81"),
        QString::fromUtf8("\xF0\x9F\x98\x80 emoji"),
        QString::fromUtf8("a:b/c \xE2\x80\x94 d"),
        "",
    };
    for (const QString& text : texts) {
        for (bool keep : {false, true}) {
            const GString converted = toGString(text, keep);
            EXPECT_EQ(toQString(converted), text) << text.toStdString() << " keep " << keep;
            // Bytes stay as they were: no normal form is applied on the way.
            EXPECT_EQ(converted.ToBuffer(GUTF8Encoding::GetInstance()), GBuffer(text.toUtf8().constData()));
        }
    }
    EXPECT_EQ(toGString("x", true).GetEncoding(), GUTF8Encoding::GetInstance());
    EXPECT_NE(toGString("x", false).GetEncoding(), GUTF8Encoding::GetInstance());
}

TEST_F(QtConvertersTest, TextEndsBeforeU0000AndEmptyTextsStayEmpty)
{
    const QString withZero = fromUnits({u'a', u'b', 0, u'c'});
    EXPECT_EQ(toQString(toGString(withZero, false)), QString("ab"));
    EXPECT_EQ(toQString(GString()), QString());
    EXPECT_TRUE(toQString(GString()).isEmpty());
    EXPECT_TRUE(toQString(GBuffer()).isEmpty());
}

TEST_F(QtConvertersTest, PathsAreNormalisedWithoutChangingNames)
{
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/a/./b/../c/", "/a/c"},
        {"/x/y/..", "/x"},
        {"/n/caf\xC3\xA9/cafe\xCC\x81:1", "/n/caf\xC3\xA9/cafe\xCC\x81:1"},
    };
    for (const Case& c : cases) {
        for (bool keep : {false, true}) {
            const GPathName path = toGPathName(QString::fromUtf8(c.path), keep);
            EXPECT_EQ(toQString(path.GetPlatformPath()), QString::fromUtf8(c.expected)) << c.path;
        }
    }
}

TEST_F(QtConvertersTest, OnlyTextsWithoutU0000OrLoneSurrogatesConvertWhole)
{
    struct Case {
        QString text;
        bool whole;
    } cases[] = {
        {QString::fromUtf8("/tmp/\xF0\x9F\x98\x80/caf\xC3\xA9"), true},
        {"", true},
        {fromUnits({u'/', u'a', 0, u'b'}), false},
        {fromUnits({u'a', 0xD83D}), false},
        {fromUnits({0xDE00, u'a'}), false},
        {fromUnits({0xD83D, u'a', 0xDE00}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convertsWhole(c.text), c.whole) << c.text.toStdString();
}

}  // namespace
