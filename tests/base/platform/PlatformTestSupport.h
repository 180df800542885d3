#pragma once

#include "tests/support/LibraryTest.h"

namespace platform_test {

// A started library: its start makes the text encodings the platform layer converts through.
using StartedLibraryTest = test_support::LibraryTest;

// Text as UTF-8 bytes kept in the UTF-8 encoding.
inline GString Utf8(const std::string& bytes)
{
    return test_support::Utf8Text(bytes);
}

}  // namespace platform_test
