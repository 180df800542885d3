#pragma once

#include "tests/support/LibraryTest.h"

namespace platform_test {

// A started library: its start makes the text encodings the platform layer converts through.
using StartedLibraryTest = test_support::LibraryTest;

}  // namespace platform_test
