#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FileVolumesCompat.h"
#include "GASCIIEncoding.h"
#include "GLibrary.h"
#include "GPlatformEncoding.h"
#include "GString.h"
#include "GUTF8Encoding.h"
#include "GUnicodeEncoding.h"
#include "PMacPlatformEncoding.h"

namespace files_test {

// Text as UTF-8 bytes kept in the UTF-8 encoding, the way texts arrive from the platform.
inline GString Utf8(const std::string& bytes)
{
    return GString(bytes.data(), int32_t(bytes.size()), GUTF8Encoding::GetInstance(), true);
}

inline std::string Utf8Of(const GString& text)
{
    const GBuffer bytes = text.ToBuffer(GUTF8Encoding::GetInstance());
    return std::string(bytes.GetBytes(), size_t(bytes.GetLength()));
}

// A started library with the encodings and the platform's normalisation, so that a conversion that
// normalises would show in the tests.
class FilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(GLibraryInit());
        ownEncodings_ = GUnicodeEncoding::GetInstance() == nullptr;
        if (ownEncodings_) {
            GASCIIEncoding::SetInstance(new GASCIIEncoding);
            GUnicodeEncoding::SetInstance(new GUnicodeEncoding);
            GUTF8Encoding::SetInstance(new GUTF8Encoding);
        }
        ownFactory_ = GPlatformEncodingFactory::GetInstance() == nullptr;
        if (ownFactory_)
            GPlatformEncodingFactory::SetInstance(new PMacPlatformEncodingFactory);
    }

    static void TearDownTestSuite()
    {
        if (ownFactory_)
            GPlatformEncodingFactory::SetInstance(nullptr);
        if (ownEncodings_) {
            GUTF8Encoding::SetInstance(nullptr);
            GUnicodeEncoding::SetInstance(nullptr);
            GASCIIEncoding::SetInstance(nullptr);
        }
        GLibraryExit();
    }

private:
    static inline bool ownEncodings_ = false;
    static inline bool ownFactory_ = false;
};

// A fresh folder below /tmp (its real path), removed with everything in it.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/files_test.XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path_ = std::filesystem::canonical(made ? made : "/tmp").string();
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

private:
    std::string path_;
};

// The volume table for the scope: the boot volume "HD" and the given volumes.
class InjectedVolumes {
public:
    explicit InjectedVolumes(std::vector<FSCompatVolume> more = {})
    {
        std::vector<FSCompatVolume> volumes{{"HD", "/"}};
        volumes.insert(volumes.end(), more.begin(), more.end());
        FSCompatSetVolumes(&volumes);
    }
    ~InjectedVolumes() { FSCompatSetVolumes(nullptr); }
    InjectedVolumes(const InjectedVolumes&) = delete;
    InjectedVolumes& operator=(const InjectedVolumes&) = delete;
};

// Works in another folder for the scope.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& path) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~WorkingFolder() { std::filesystem::current_path(previous_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace files_test
