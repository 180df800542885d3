#include "base/files/PMachOPathNameImp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "compat/macos/FileRefCompat.h"
#include "FilesTestSupport.h"
#include "base/files/GPathName.h"
#include "base/files/GPathText.h"
#include "base/core/GTable.h"

namespace {

namespace fs = std::filesystem;
using files_test::FilesTest;
using files_test::InjectedVolumes;
using files_test::TempFolder;
using files_test::Utf8;
using files_test::Utf8Of;
using files_test::WorkingFolder;

void MakeFile(const std::string& path)
{
    std::ofstream(path) << "x";
}

// Puts a new file (a new item) where the old one was.
void ReplaceFile(const std::string& path)
{
    MakeFile(path + ".new");
    fs::rename(path + ".new", path);
}

std::string PathOf(const FSRef& ref)
{
    GString text;
    EXPECT_EQ(PMachOPathNameImp::FileRefToPosixPath(&ref, text), 0);
    return Utf8Of(text);
}

int16_t Lookup(const std::string& path, FSRef& ref)
{
    return PMachOPathNameImp::PosixPathToFileRef(Utf8(path), ref);
}

class PMachOPathNameImpTest : public FilesTest {
protected:
    // dir/file, dir/sub/, dir/a:b, linkdir -> dir, dangling -> missing
    void SetUp() override
    {
        fs::create_directories(temp_ / "dir/sub");
        MakeFile(temp_ / "dir/file");
        MakeFile(temp_ / "dir/a:b");
        fs::create_directory_symlink("dir", temp_ / "linkdir");
        fs::create_symlink("missing", temp_ / "dangling");
    }

    TempFolder temp_;
};

TEST_F(PMachOPathNameImpTest, MeasuresTheRoot)
{
    const struct {
        const char* text;
        int length;
    } cases[] = {{"", 0},
                 {"a", 0},
                 {"/", 1},
                 {"/Users/a", 1},
                 {"/Volumes/", 1},
                 {"/Volumes/Data", 13},
                 {"/Volumes/Data/x", 13},
                 {"/volumes/Data/x", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(PMachOPathNameImp::GetRootLength(Utf8(c.text)), c.length) << c.text;
}

// Folder links on the way are followed; the last item is taken as it is.
TEST_F(PMachOPathNameImpTest, TurnsPathsIntoReferences)
{
    const struct {
        const char* path;
        int16_t result;
        const char* item;
    } cases[] = {
        {"dir/file", 0, "dir/file"}, {"dir/a:b", 0, "dir/a:b"},   {"linkdir/file", 0, "dir/file"},
        {"linkdir", 0, "linkdir"},   {"dangling", 0, "dangling"}, {"dir/sub/../file", 0, "dir/file"},
        {"dir/missing", -43, ""},    {"dangling/x", -43, ""},     {"dir/file/x", -1407, ""},
    };
    for (const auto& c : cases) {
        FSRef ref;
        EXPECT_EQ(Lookup(temp_ / c.path, ref), c.result) << c.path;
        if (c.result == 0) {
            EXPECT_EQ(PathOf(ref), temp_ / c.item) << c.path;
        }
    }
}

// The reference one name at a time from the root, each folder taken through its link: the lookup
// of a whole path must come to the same item or the same error.
int16_t LookupNameByName(const std::u16string& absolutePath, FSRef& ref)
{
    FSRef root;
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const uint8_t*>("/"), &root, nullptr), 0);
    GTable<GString> names;
    for (const std::u16string& name : GPathSplit(absolutePath.substr(1), u'/'))
        names.Append(GPathTextOf(name));
    return PMachOPathNameImp::DescendFileRef(root, names, ref);
}

std::u16string UnitsOf(const std::string& utf8)
{
    std::u16string units;
    EXPECT_TRUE(GPathUnitsOf(Utf8(utf8), units));
    return units;
}

TEST_F(PMachOPathNameImpTest, FindsWhatTheWalkThroughEachNameFinds)
{
    MakeFile(temp_ / std::string(255, 'n'));
    fs::create_symlink("dir/file", temp_ / "linkfile");
    fs::create_symlink("loop", temp_ / "loop");
    fs::create_symlink(temp_ / "dir/sub", temp_ / "abslink");
    fs::create_symlink("linkdir", temp_ / "chain");
    fs::create_symlink("linkdir/sub", temp_ / "deeplink");
    const std::string top = temp_.Path();
    const std::vector<std::string> paths = {
        top + "/dir/file",
        top + "/dir/a:b",
        top + "/linkdir/file",
        top + "/linkdir",
        top + "/linkdir/",
        top + "/linkdir/.",
        top + "/linkdir/..",
        top + "/linkdir/sub/../a:b",
        top + "/dir//file",
        top + "/dir/./file",
        top + "/dir/file/",
        top + "/dir/file/.",
        top + "/dir/file/..",
        top + "/dir/file/x",
        top + "/linkfile",
        top + "/linkfile/",
        top + "/linkfile/x",
        top + "/dangling",
        top + "/dangling/",
        top + "/dangling/x",
        top + "/loop",
        top + "/loop/x",
        top + "/abslink/..",
        top + "/chain/sub",
        top + "/deeplink/../file",
        top + "/missing",
        top + "/missing/x",
        top + "/dir/sub/..",
        top + "/" + std::string(255, 'n'),
        top + "/dir/" + std::string(256, 'n'),
        top,
        top + "/",
        top + "/..",
        "/",
        "//",
        "/.",
    };
    for (const std::string& path : paths) {
        FSRef walked, looked;
        const int16_t expected = LookupNameByName(UnitsOf(path), walked);
        EXPECT_EQ(Lookup(path, looked), expected) << path;
        if (expected == 0) {
            EXPECT_EQ(PathOf(looked), PathOf(walked)) << path;
            EXPECT_EQ(FSCompareFSRefs(&looked, &walked), 0) << path;
        }
    }

    // A name that is not whole UTF-16: the first failing name decides, as in the walk.
    const std::u16string lone(1, char16_t(0xD800));
    for (const std::u16string& path : {UnitsOf(top + "/missing/") + lone, UnitsOf(top + "/dir/file/") + lone,
                                       UnitsOf(top + "/dir/") + lone + u"/x"}) {
        FSRef walked, looked;
        EXPECT_EQ(PMachOPathNameImp::PosixPathToFileRef(GPathTextOf(path), looked), LookupNameByName(path, walked));
    }
}

TEST_F(PMachOPathNameImpTest, LooksUpRelativePathsFromTheWorkingFolder)
{
    WorkingFolder inside(temp_.Path());
    FSRef ref;
    ASSERT_EQ(Lookup("dir/file", ref), 0);
    EXPECT_EQ(PathOf(ref), temp_ / "dir/file");
    ASSERT_EQ(Lookup("", ref), 0);
    EXPECT_EQ(PathOf(ref), temp_.Path());
    for (const char* path : {"linkdir/file", ".", "..", "dir/sub/", "dangling", "dir/missing", "dir/file/x"}) {
        FSRef looked, walked;
        const int16_t expected = LookupNameByName(UnitsOf(temp_ / path), walked);
        EXPECT_EQ(Lookup(path, looked), expected) << path;
        if (expected == 0) {
            EXPECT_EQ(PathOf(looked), PathOf(walked)) << path;
        }
    }
    WorkingFolder atRoot("/");
    ASSERT_EQ(Lookup("tmp", ref), 0);
    EXPECT_EQ(PathOf(ref), "/tmp");
}

TEST_F(PMachOPathNameImpTest, ReadsAWorkingFolderLongerThanAnyFixedBuffer)
{
    std::string deep = temp_.Path();
    for (int level = 0; level < 12; ++level) {
        deep += "/" + std::string(100, char('a' + level));
        fs::create_directory(deep);
    }
    ASSERT_GT(deep.size(), 1024u);
    WorkingFolder inside(deep);
    FSRef ref;
    ASSERT_EQ(PMachOPathNameImp::CurrentFolderFileRef(ref), 0);
    EXPECT_EQ(PathOf(ref), deep);
}

// Outside a hold every lookup is made anew; inside one the first is kept, until a new hold begins.
TEST_F(PMachOPathNameImpTest, CachesTheReferenceInsideAHold)
{
    const std::string file = temp_ / "dir/file";
    const GPathName path(Utf8(file));
    int16_t result = -1;
    const FSRef before = *path.TryGetFileRef(result);
    ReplaceFile(file);
    const FSRef* outside = path.TryGetFileRef(result);
    ASSERT_NE(outside, nullptr);
    EXPECT_NE(FSCompareFSRefs(&before, outside), 0);

    FSRef held;
    {
        PMacFileRefScope hold(path);
        const FSRef* first = path.TryGetFileRef(result);
        held = *first;
        ReplaceFile(file);
        PMacFileRefScope nested(path);
        EXPECT_EQ(path.TryGetFileRef(result), first);
        EXPECT_EQ(result, 0);
    }
    PMacFileRefScope next(path);
    EXPECT_NE(FSCompareFSRefs(&held, path.TryGetFileRef(result)), 0);
}

TEST_F(PMachOPathNameImpTest, ReportsAMissingItemWithoutCaching)
{
    const GPathName path(Utf8(temp_ / "dir/missing"));
    PMacFileRefScope hold(path);
    int16_t result = 0;
    EXPECT_EQ(path.TryGetFileRef(result), nullptr);
    EXPECT_EQ(result, -43);
    MakeFile(temp_ / "dir/missing");
    EXPECT_NE(path.TryGetFileRef(result), nullptr);
    EXPECT_EQ(result, 0);
}

TEST_F(PMachOPathNameImpTest, SetsThePathFromAReference)
{
    FSRef file;
    ASSERT_EQ(Lookup(temp_ / "dir/file", file), 0);
    GPathName path(Utf8("/elsewhere"));
    {
        PMacFileRefScope hold(path);
        path.SetFileRef(file, false);
        EXPECT_EQ(Utf8Of(path.GetPath()), "/elsewhere");
        int16_t result = -1;
        EXPECT_EQ(FSCompareFSRefs(&file, path.TryGetFileRef(result)), 0);
        path.SetFileRef(file, true);
        EXPECT_EQ(Utf8Of(path.GetPath()), temp_ / "dir/file");
    }
    GPathName other(Utf8("/elsewhere"));
    other.SetFileRef(file, false);
    EXPECT_EQ(Utf8Of(other.GetPath()), temp_ / "dir/file");
}

TEST_F(PMachOPathNameImpTest, MapsVolumeNamesAndMountPoints)
{
    fs::create_directories(temp_ / "Data/x");
    InjectedVolumes volumes({{"Data", temp_ / "Data"}});

    EXPECT_EQ(Utf8Of(PMachOPathNameImp::VolumeToPosixPath(Utf8("Data"))), temp_ / "Data");
    EXPECT_EQ(Utf8Of(PMachOPathNameImp::VolumeToPosixPath(Utf8("HD"))), "/");
    EXPECT_EQ(Utf8Of(PMachOPathNameImp::VolumeToPosixPath(Utf8("a/b"))), "/Volumes/a:b");
    EXPECT_EQ(Utf8Of(PMachOPathNameImp::VolumeToPosixPath(Utf8(""))), "");
    EXPECT_EQ(Utf8Of(PMachOPathNameImp::PosixPathToVolume(Utf8(temp_ / "Data"))), "Data");
    EXPECT_EQ(Utf8Of(PMachOPathNameImp::PosixPathToVolume(Utf8("/"))), "HD");
    EXPECT_EQ(Utf8Of(PMachOPathNameImp::PosixPathToVolume(Utf8("/Volumes/a:b"))), "a/b");

    FSRef item;
    GString hfs;
    ASSERT_EQ(Lookup(temp_ / "Data/x", item), 0);
    ASSERT_EQ(PMachOPathNameImp::FileRefToHFSPath(item, hfs), 0);
    EXPECT_EQ(Utf8Of(hfs), "Data:x");
    ASSERT_EQ(Lookup(temp_ / "dir/a:b", item), 0);
    ASSERT_EQ(PMachOPathNameImp::FileRefToHFSPath(item, hfs), 0);
    std::string folders = temp_.Path();
    std::replace(folders.begin(), folders.end(), '/', ':');
    EXPECT_EQ(Utf8Of(hfs), "HD" + folders + ":dir:a/b");

    FSRef untouched = item;
    EXPECT_EQ(PMachOPathNameImp::FindVolumeRoot(Utf8("Gone"), untouched), -35);
    EXPECT_EQ(FSCompareFSRefs(&untouched, &item), 0);
}

// Names on disk come back with the same bytes: no composition, and four-byte characters whole.
TEST_F(PMachOPathNameImpTest, KeepsNamesOnDiskByteIdentical)
{
    for (const std::string name : {"e\xCC\x81", "\xC3\xA9", "\xF0\x9F\x98\x80"}) {
        MakeFile(temp_ / name);
        FSRef ref;
        ASSERT_EQ(Lookup(temp_ / name, ref), 0) << name;
        EXPECT_EQ(PathOf(ref), temp_ / name);
        GPathName path(Utf8("/"));
        path.SetFileRef(ref, true);
        EXPECT_EQ(Utf8Of(path.GetName()), name);
    }
}

// A name that is not UTF-8 cannot be shown without changing it: it is refused.
TEST_F(PMachOPathNameImpTest, RefusesNamesThatAreNotUTF8)
{
    MakeFile(temp_ / "bad\xFF");
    FSRef ref;
    ASSERT_EQ(FSCompatMakeRef(temp_ / "bad\xFF", &ref), 0);
    GString text;
    EXPECT_EQ(PMachOPathNameImp::FileRefToPosixPath(&ref, text), -43);
    GPathName path(Utf8("/kept"));
    path.SetFileRef(ref, true);
    EXPECT_TRUE(path.IsEmpty());
}

}  // namespace
