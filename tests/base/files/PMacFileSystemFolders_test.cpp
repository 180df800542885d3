#include "base/files/PMacFileSystemFolders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "compat/macos/BundleCompat.h"
#include "FilesTestSupport.h"
#include "base/messages/GException.h"
#include "base/files/GPathName.h"

namespace {

using files_test::TempFolder;
using files_test::Utf8Of;
namespace fs = std::filesystem;

// The main bundle as for a program at the given path, for the scope.
class InjectedExecutable {
public:
    explicit InjectedExecutable(const std::string& path)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "program";
        CFBundleCompatSetExecutablePath(&path);
    }
    ~InjectedExecutable() { CFBundleCompatSetExecutablePath(nullptr); }
    InjectedExecutable(const InjectedExecutable&) = delete;
    InjectedExecutable& operator=(const InjectedExecutable&) = delete;
};

class PMacFileSystemFoldersTest : public files_test::FilesTest {
protected:
    template <class Get>
    std::string Folder(Get get)
    {
        GPathName path;
        get(path);
        return Utf8Of(path.GetPath());
    }

    const std::string executable_ = fs::read_symlink("/proc/self/exe").string();
};

TEST_F(PMacFileSystemFoldersTest, APlainProgramIsItsOwnApplication)
{
    EXPECT_EQ(Folder(PMacFileSystem::GetApplicationPath), executable_);
    EXPECT_EQ(Folder(PMacFileSystem::GetImagePath), executable_);
    EXPECT_EQ(Folder(PMacFileSystem::GetProcessExecutablePath), executable_);
    EXPECT_EQ(Folder(PMacFileSystem::GetBaseDataFolder), fs::path(executable_).parent_path().string() + "/Resources");
}

TEST_F(PMacFileSystemFoldersTest, AProgramInAPackageNamesThePackage)
{
    TempFolder root;
    fs::create_directories(root / "Tool.app/Contents/Resources");
    InjectedExecutable program(root / "Tool.app/Contents/MacOS/Tool");
    EXPECT_EQ(Folder(PMacFileSystem::GetApplicationPath), root / "Tool.app");
    EXPECT_EQ(Folder(PMacFileSystem::GetBaseDataFolder), root / "Tool.app/Contents/Resources");
    // The library's code is in the running program, wherever the bundle is said to be.
    EXPECT_EQ(Folder(PMacFileSystem::GetImagePath), executable_);

    fs::remove(root / "Tool.app/Contents/Resources");
    EXPECT_EQ(Folder(PMacFileSystem::GetBaseDataFolder), "");
}

TEST_F(PMacFileSystemFoldersTest, ABundleLayoutWithoutPackageMarksIsNoPackage)
{
    TempFolder root;
    InjectedExecutable program(root / "Tool/Contents/MacOS/Tool");
    EXPECT_EQ(Folder(PMacFileSystem::GetApplicationPath), root / "Tool/Contents/MacOS/Tool");
    EXPECT_EQ(Folder(PMacFileSystem::GetBaseDataFolder), root / "Tool/Resources");

    // A "PkgInfo" file makes the folder a package whatever its name.
    std::ofstream(root / "Tool/Contents/PkgInfo") << "APPL????";
    EXPECT_EQ(Folder(PMacFileSystem::GetApplicationPath), root / "Tool");
}

TEST_F(PMacFileSystemFoldersTest, TemporaryAndDebugFolders)
{
    EXPECT_EQ(Folder(PMacFileSystem::GetTempFolder), "/tmp");
    EXPECT_EQ(Folder(PMacFileSystem::GetDebugFolder), "/tmp/TalmeroDebug");
    EXPECT_EQ(Folder(PMacFileSystem::GetSystemFolder), "/usr");
}

}  // namespace
