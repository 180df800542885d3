#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/core/GBuffer.h"
#include "base/text/GEncoding.h"
#include "base/text/GString.h"

namespace test_support {

// A started library for the test suite: the library's start makes every encoding, the glyph maps,
// the platform layer and the string tables, so tests use them as programs do.
class LibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static GEncoding* UTF8();
    static GEncoding* Unicode();
    static GEncoding* ASCII();
    static GEncoding* WinAnsi();
    static GEncoding* MacRoman();
};

// Bytes and texts for readable expectations.
std::string Str(const GBuffer& bytes);
GBuffer Buf(const std::string& bytes);
GString Utf8Text(const std::string& bytes);  // kept in UTF-8, the way texts arrive from the platform
std::string Utf8Of(const GString& text);     // "" for the null text

}  // namespace test_support
