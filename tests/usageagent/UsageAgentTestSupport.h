#pragma once

#include <string>

#include "../base/files/FilesTestSupport.h"
#include "compat/macos/CFStringCompat.h"

namespace usageagent_test {

// The library with its encodings, text helpers and temporary folders, as the file tests have them.
using LibraryTest = files_test::FilesTest;
using files_test::TempFolder;
using files_test::Utf8;

// A platform string's text as UTF-8, "-" for no string at all.
inline std::string Describe(CFStringRef string)
{
    if (string == nullptr)
        return "-";
    const CFRange all = CFRangeMake(0, CFStringGetLength(string));
    CFIndex size = 0;
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, '?', false, nullptr, 0, &size);
    std::string bytes(size_t(size), '\0');
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, '?', false, reinterpret_cast<uint8_t*>(bytes.data()), size,
                     &size);
    return "'" + bytes + "'";
}

}  // namespace usageagent_test
