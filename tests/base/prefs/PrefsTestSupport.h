#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/core/GBuffer.h"
#include "base/core/GByteHelpers.h"
#include "base/files/GPathName.h"
#include "base/prefs/GPrefModule.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"
#include "tests/support/LibraryTest.h"
#include "tests/support/TempFolder.h"

namespace prefs_test {

using test_support::Exists;
using test_support::ReadFile;
using test_support::Str;
using test_support::WriteFile;

// A started library with the encodings preference files meet, and a fresh folder of our own.
class PrefsTest : public test_support::LibraryTest {
protected:
    static void SetUpTestSuite()
    {
        LibraryTest::SetUpTestSuite();
        GSetLineEndMode(true, false);  // the platform's line end, as the platform's start sets it
    }

    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static GString Text(const std::string& utf8)
    {
        return GString(GBuffer(utf8.data(), int32_t(utf8.size())), UTF8(), false);
    }
    static std::string U8(const GString& text)
    {
        GBuffer bytes;
        text.ConvertTo(bytes, UTF8());
        return Str(bytes);
    }
    // Every value of a module as sorted "section/key=value" lines joined by "|"; an empty section
    // appears as "section/".
    static std::string Dump(const GPrefModule& module)
    {
        std::vector<std::string> lines;
        GTable<GBuffer> sections;
        module.GetSections(sections);
        for (const GBuffer& section : sections) {
            GTable<GBuffer> keys;
            module.GetKeys(section, keys);
            if (keys.IsEmpty())
                lines.push_back(Str(section) + "/");
            for (const GBuffer& key : keys)
                lines.push_back(Str(section) + "/" + Str(key) + "=" + U8(module.GetValue(section, key)));
        }
        std::sort(lines.begin(), lines.end());
        std::string dump;
        for (const std::string& line : lines)
            dump += (dump.empty() ? "" : "|") + line;
        return dump;
    }

    test_support::TempFolder temp_{"prefs-test"};
    std::string folder_ = temp_.Path();
};

// A module kept in memory that counts its loads and saves.
class MemoryModule : public GPrefModule {
public:
    explicit MemoryModule(GEncoding* encoding = nullptr) : GPrefModule(encoding) {}
    void LoadFile() override { ++loads; }
    void SaveIfDirty() override { ++saves; }
    int loads = 0;
    int saves = 0;
};

}  // namespace prefs_test
