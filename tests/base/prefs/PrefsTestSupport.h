#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GASCIIEncoding.h"
#include "GBuffer.h"
#include "GByteHelpers.h"
#include "GLibrary.h"
#include "GPathName.h"
#include "GPrefModule.h"
#include "GSimpleEncoding.h"
#include "GString.h"
#include "GUTF8Encoding.h"
#include "GUnicodeEncoding.h"

namespace prefs_test {

inline std::string Str(const GBuffer& bytes) { return std::string(bytes.GetBytes(), size_t(bytes.GetLength())); }

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A started library with the encodings preference files meet, and a fresh folder of our own.
class PrefsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(GLibraryInit());
        ownEncodings_ = GUTF8Encoding::GetInstance() == nullptr;
        if (ownEncodings_) {
            GBuildGlyphMaps();
            GASCIIEncoding::SetInstance(new GASCIIEncoding);
            GUnicodeEncoding::SetInstance(new GUnicodeEncoding);
            GUTF8Encoding::SetInstance(new GUTF8Encoding);
            GMacRomanEncoding::SetInstance(new GMacRomanEncoding);
        }
        GSetLineEndMode(true, false);  // the platform's line end, also before platform start-up sets it
    }
    static void TearDownTestSuite()
    {
        if (ownEncodings_) {
            GMacRomanEncoding::SetInstance(nullptr);
            GUTF8Encoding::SetInstance(nullptr);
            GUnicodeEncoding::SetInstance(nullptr);
            GASCIIEncoding::SetInstance(nullptr);
            GFreeGlyphMaps();
        }
        GLibraryExit();
    }
    void SetUp() override
    {
        char pattern[] = "/tmp/prefs-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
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

    static GEncoding* UTF8() { return GUTF8Encoding::GetInstance(); }
    static GEncoding* Unicode() { return GUnicodeEncoding::GetInstance(); }
    static GString Text(const std::string& utf8) { return GString(GBuffer(utf8.data(), int32_t(utf8.size())), UTF8(), false); }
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

    std::string folder_;

private:
    static inline bool ownEncodings_ = false;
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
