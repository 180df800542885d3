#include "base/files/GPathName.h"

#include <gtest/gtest.h>

#include <string>

#include "FilesTestSupport.h"
#include "base/text/GUnicodeEncoding.h"
#include "base/messages/GException.h"

namespace {

using files_test::FilesTest;
using files_test::InjectedVolumes;
using files_test::Utf8;
using files_test::Utf8Of;

using files_test::Path;

class GPathNameTest : public FilesTest {};

TEST_F(GPathNameTest, NormalisesWhenSet)
{
    const struct {
        const char* text;
        const char* normal;
    } cases[] = {
        {"/a/b/../c", "/a/c"}, {"/a/./b/", "/a/b"}, {"./a", "a"}, {"a/../../b", "../b"},
        {"a//b", "a//b"},      {"a//", "a/"},       {"//", "/"},  {"/", "/"},
        {"/..", "/.."},        {"/a/..", ""},       {"/.", ""},   {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8Of(Path(c.text).GetPath()), c.normal) << c.text;
        EXPECT_EQ(Utf8Of(GPathName::Normalize(Utf8(c.text))), c.normal) << c.text;
    }
}

TEST_F(GPathNameTest, AppendsRelativePaths)
{
    const struct {
        const char* folder;
        const char* relative;
        const char* result;
    } cases[] = {
        {"/a", "b/c", "/a/b/c"}, {"/", "b", "/b"}, {"/a", "../b", "/b"},
        {"/a", "", "/a"},        {"", "x", "x"},   {"a", "b", "a/b"},
    };
    for (const auto& c : cases) {
        GPathName appended = Path(c.folder);
        appended.Append(Path(c.relative));
        EXPECT_EQ(Utf8Of(appended.GetPath()), c.result) << c.folder << " + " << c.relative;
        EXPECT_EQ(Utf8Of(GPathName(Path(c.folder), Path(c.relative)).GetPath()), c.result);
    }
}

TEST_F(GPathNameTest, RefusesToAppendAnAbsolutePath)
{
    GPathName path = Path("/a");
    EXPECT_EQ(test_support::ThrownCode([&] { path.Append(Path("/b")); }), kErrPathNotRelative);
    EXPECT_EQ(Utf8Of(path.GetPath()), "/a");
    EXPECT_EQ(test_support::ThrownCode([&] { GPathName(Path("/a"), Path("/b")); }), kErrPathNotRelative);
}

TEST_F(GPathNameTest, SplitsNameAndExtension)
{
    const struct {
        const char* path;
        const char* name;
        const char* withoutExtension;
        const char* extension;
    } cases[] = {
        {"/a/b.txt", "b.txt", "b", "txt"},
        {".profile", ".profile", ".profile", ""},
        {"a.", "a.", "a", ""},
        {"a.b.c", "a.b.c", "a.b", "c"},
        {"/", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const GPathName path = Path(c.path);
        EXPECT_EQ(Utf8Of(path.GetName()), c.name) << c.path;
        EXPECT_EQ(Utf8Of(path.GetNameWithoutExtension()), c.withoutExtension) << c.path;
        EXPECT_EQ(Utf8Of(path.GetExtension()), c.extension) << c.path;
    }
}

TEST_F(GPathNameTest, SetsTheName)
{
    const struct {
        const char* path;
        const char* result;
    } cases[] = {{"/a/b", "/a/n"}, {"/b", "/n"}, {"b", "n"}, {"/", "/n"}, {"", "n"}};
    for (const auto& c : cases) {
        GPathName path = Path(c.path);
        path.SetName(Utf8("n"));
        EXPECT_EQ(Utf8Of(path.GetPath()), c.result) << c.path;
    }
}

// A name is one component: anything else would move the path elsewhere.
TEST_F(GPathNameTest, RefusesWhatIsNotOneName)
{
    for (const char* name : {"", ".", "..", "a/b", "/"}) {
        GPathName path = Path("/a/b");
        EXPECT_EQ(test_support::ThrownCode([&] { path.SetName(Utf8(name)); }), kErrBadName) << name;
        EXPECT_EQ(Utf8Of(path.GetPath()), "/a/b") << name;
    }
    GPathName path = Path("/a/b.txt");
    EXPECT_EQ(test_support::ThrownCode([&] { path.SetExtension(Utf8("x/../../etc")); }), kErrBadName);
    EXPECT_EQ(Utf8Of(path.GetPath()), "/a/b.txt");
}

TEST_F(GPathNameTest, SetsTheExtension)
{
    const struct {
        const char* path;
        const char* extension;
        const char* result;
    } cases[] = {
        {"/a/b.txt", "pdf", "/a/b.pdf"},   {"/a/b", "pdf", "/a/b.pdf"}, {"/a/b.", "pdf", "/a/b.pdf"},
        {"/a/.cfg", "pdf", "/a/.cfg.pdf"}, {"/", "pdf", "/"},           {"/a/b.txt", "", "/a/b."},
    };
    for (const auto& c : cases) {
        GPathName path = Path(c.path);
        path.SetExtension(Utf8(c.extension));
        EXPECT_EQ(Utf8Of(path.GetPath()), c.result) << c.path << " " << c.extension;
    }
}

TEST_F(GPathNameTest, GivesTheParent)
{
    const struct {
        const char* path;
        const char* parent;
    } cases[] = {{"/a/b", "/a"}, {"/a", "/"}, {"/", "/"}, {"a/b", "a"}, {"a", ""}, {"", ""}};
    for (const auto& c : cases) {
        const GPathName path = Path(c.path);
        EXPECT_EQ(Utf8Of(path.GetParent().GetPath()), c.parent) << c.path;
        EXPECT_EQ(Utf8Of(path.GetFolder().GetPath()), c.parent) << c.path;
    }
}

TEST_F(GPathNameTest, ComparesIgnoringCase)
{
    EXPECT_TRUE(Path("/A/b") == Path("/a/B"));
    EXPECT_TRUE(Path("/a") != Path("/ab"));
}

TEST_F(GPathNameTest, ConvertsWindowsForms)
{
    const GPathName path;
    GString out;
    path.ToWindows(Utf8("/a/b"), out);
    EXPECT_EQ(Utf8Of(out), "\\a\\b");

    const struct {
        const char* windows;
        const char* posix;
        bool replaced;
    } cases[] = {
        {"a\\b", "a/b", true},
        {"\\\\?\\C:\\x", "C:/x", true},
        {"\\\\?\\UNC\\srv\\share", "/srv/share", true},
        {"a/b", "a/b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path.FromWindows(Utf8(c.windows), out), c.replaced) << c.windows;
        EXPECT_EQ(Utf8Of(out), c.posix) << c.windows;
    }
}

// The boot volume is "HD"; no volume is mounted below /Volumes.
TEST_F(GPathNameTest, ConvertsHFSForms)
{
    InjectedVolumes volumes;
    const struct {
        const char* posix;
        const char* hfs;
        const char* back;
    } cases[] = {
        {"/", "HD:", "/"},
        {"/Users/a", "HD:Users:a", "/Users/a"},
        {"/Volumes/Data", "Data:", "/Volumes/Data/"},
        {"/Volumes/Data/x", "Data:x", "/Volumes/Data/x"},
        {"/a:b", "HD:a/b", "/a:b"},
        {"a/b", ":a:b", "a/b"},
        {"a", "a", "a"},
        {"..", "::", ".."},
        {"../a", "::a", "../a"},
        {"/Volumes/a:b/x", "a/b:x", "/Volumes/a:b/x"},
        // An empty part names no folder; in HFS form it would name the parent.
        {"a//b", ":a:b", "a/b"},
        {"/a//b", "HD:a:b", "/a/b"},
    };
    for (const auto& c : cases) {
        const GPathName path = Path(c.posix);
        EXPECT_EQ(Utf8Of(path.GetHFSPath()), c.hfs) << c.posix;
        GString back;
        path.FromHFS(Utf8(c.hfs), back);
        EXPECT_EQ(Utf8Of(back), c.back) << c.hfs;
    }
}

// Names keep their bytes through every operation, also while the library's normalisation is active.
TEST_F(GPathNameTest, KeepsNamesByteIdentical)
{
    const std::string decomposed = "caf"
                                   "e\xCC\x81";        // e and a combining acute accent
    const std::string fourBytes = "\xF0\x9F\x98\x80";  // U+1F600
    GBuffer units;
    Utf8(decomposed).ConvertTo(units, GUnicodeEncoding::GetInstance());
    ASSERT_EQ(units.GetLength(), 8) << "the platform's normalisation composes when converting";

    const std::string folder = "/x/" + decomposed;
    GPathName path = Path(folder + "/" + fourBytes + ".txt");
    EXPECT_EQ(Utf8Of(path.GetPath()), folder + "/" + fourBytes + ".txt");
    EXPECT_EQ(Utf8Of(path.GetName()), fourBytes + ".txt");
    EXPECT_EQ(Utf8Of(path.GetNameWithoutExtension()), fourBytes);
    EXPECT_EQ(Utf8Of(path.GetParent().GetPath()), folder);
    EXPECT_EQ(Utf8Of(path.GetNativePath()), folder + "/" + fourBytes + ".txt");

    path.SetExtension(Utf8("pdf"));
    EXPECT_EQ(Utf8Of(path.GetPath()), folder + "/" + fourBytes + ".pdf");
    path.SetName(Utf8(decomposed));
    EXPECT_EQ(Utf8Of(path.GetPath()), folder + "/" + decomposed);
    path.Append(Path(decomposed + "/../" + fourBytes));
    EXPECT_EQ(Utf8Of(path.GetPath()), folder + "/" + decomposed + "/" + fourBytes);

    // Later text operations on the stored path cannot compose it either.
    GString stored = path.GetPath();
    stored.Find(uint16_t('/'), 0);
    EXPECT_EQ(Utf8Of(stored), folder + "/" + decomposed + "/" + fourBytes);

    InjectedVolumes volumes;
    GString back;
    path.FromHFS(path.GetHFSPath(), back);
    EXPECT_EQ(Utf8Of(back), Utf8Of(path.GetPath()));
}

// A text whose bytes are not what its encoding says would be cut short: it is refused instead.
TEST_F(GPathNameTest, RefusesTextThatDoesNotDecode)
{
    EXPECT_EQ(test_support::ThrownCode([] {
                  GPathName(Utf8("/a/\xFF"
                                 "b"));
              }),
              kErrBadName);
    GPathName path = Path("/a");
    EXPECT_EQ(test_support::ThrownCode([&] { path.AppendText(Utf8("\xC3")); }), kErrBadName);
    EXPECT_EQ(Utf8Of(path.GetPath()), "/a");
}

}  // namespace
