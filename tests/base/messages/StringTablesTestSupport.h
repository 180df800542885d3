#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/text/GASCIIEncoding.h"
#include "base/core/GByteHelpers.h"
#include "base/messages/GDateTime.h"
#include "base/core/GLibrary.h"
#include "base/text/GSimpleEncoding.h"
#include "base/text/GString.h"
#include "base/messages/GStringTables.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"
#include "base/messages/GUnits.h"

namespace string_tables_test {

// What the string tables stand on: the encodings and the platform's line end (CR), for tests that
// run while the library is stopped. Made here when missing, and undone in reverse.
class Foundation {
public:
    Foundation()
    {
        ownEncodings_ = GWinAnsiEncoding::GetInstance() == nullptr;
        if (ownEncodings_) {
            GBuildGlyphMaps();
            GASCIIEncoding::SetInstance(new GASCIIEncoding);
            GUnicodeEncoding::SetInstance(new GUnicodeEncoding);
            GUTF8Encoding::SetInstance(new GUTF8Encoding);
            GWinAnsiEncoding::SetInstance(new GWinAnsiEncoding);
        }
        ownLineEnd_ = !GLineEndEmitsCR() && !GLineEndEmitsLF();
        if (ownLineEnd_)
            GSetLineEndMode(true, false);
    }
    ~Foundation()
    {
        if (ownLineEnd_)
            GSetLineEndMode(false, false);
        if (ownEncodings_) {
            GWinAnsiEncoding::SetInstance(nullptr);
            GUTF8Encoding::SetInstance(nullptr);
            GUnicodeEncoding::SetInstance(nullptr);
            GASCIIEncoding::SetInstance(nullptr);
            GFreeGlyphMaps();
        }
    }

private:
    bool ownEncodings_ = false;
    bool ownLineEnd_ = false;
};

// A started library with its string tables and the built-in English dates and unit names
// (the registry's start is counted, so this adds to what the library's start did).
class StringTablesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(GLibraryInit());
        GStringTablesInit();
        GRegisterDateStrings();
        GRegisterUnitNames();
    }
    static void TearDownTestSuite()
    {
        GStringTablesExit();
        GLibraryExit();
    }
    void TearDown() override { GSetLanguage(GString("enUS")); }
};

// UTF-8 view of a text, for readable expectations.
inline std::string Utf8(const GString& text)
{
    const GBuffer bytes = text.ToBuffer(GUTF8Encoding::GetInstance());
    return std::string(bytes.GetBytes() == nullptr ? "" : bytes.GetBytes(), size_t(bytes.GetLength()));
}

inline void Register(const char* language, const GStringTableEntry* entries, int32_t count)
{
    GRegisterStringTable(language, "WinAnsiEncoding", entries, count, false);
}

}  // namespace string_tables_test
