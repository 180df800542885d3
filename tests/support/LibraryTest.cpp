// Implements the started-library fixture and the text helpers built on its encodings.
#include "LibraryTest.h"

#include "base/text/GASCIIEncoding.h"
#include "base/core/GLibrary.h"
#include "base/text/GSimpleEncoding.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"

namespace test_support {

void LibraryTest::SetUpTestSuite()
{
    ASSERT_TRUE(GLibraryInit());
}

void LibraryTest::TearDownTestSuite()
{
    GLibraryExit();
}

GEncoding* LibraryTest::UTF8()
{
    return GUTF8Encoding::GetInstance();
}
GEncoding* LibraryTest::Unicode()
{
    return GUnicodeEncoding::GetInstance();
}
GEncoding* LibraryTest::ASCII()
{
    return GASCIIEncoding::GetInstance();
}
GEncoding* LibraryTest::WinAnsi()
{
    return GWinAnsiEncoding::GetInstance();
}
GEncoding* LibraryTest::MacRoman()
{
    return GMacRomanEncoding::GetInstance();
}

std::string Str(const GBuffer& bytes)
{
    return std::string(bytes.GetBytes() ? bytes.GetBytes() : "", size_t(bytes.GetLength()));
}

GBuffer Buf(const std::string& bytes)
{
    return GBuffer(bytes.data(), int32_t(bytes.size()));
}

GString Utf8Text(const std::string& bytes)
{
    return GString(bytes.data(), int32_t(bytes.size()), GUTF8Encoding::GetInstance(), true);
}

std::string Utf8Of(const GString& text)
{
    if (text.GetEncoding() == nullptr)
        return "";
    return Str(text.ToBuffer(GUTF8Encoding::GetInstance()));
}

}  // namespace test_support
