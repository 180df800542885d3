#pragma once

#include <string>

#include "../base/files/FilesTestSupport.h"
#include "compat/analytics/AnalyticsClient.h"

namespace usageagent_test {

// The library with its encodings, text helpers and temporary folders, as the file tests have them.
using LibraryTest = files_test::FilesTest;
using files_test::TempFolder;
using files_test::Utf8;

// A platform string's text as UTF-8, "-" for no string at all.
inline std::string Describe(CFStringRef string)
{
    const AnalyticsText text = AnalyticsTextOf(string);
    return text ? "'" + *text + "'" : "-";
}

}  // namespace usageagent_test
