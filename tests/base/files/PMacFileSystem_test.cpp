#include "base/files/PMacFileSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>

#include "compat/macos/CFErrorCompat.h"
#include "compat/macos/FileItemsCompat.h"
#include "base/files/GFileType.h"
#include "PMacFileSystemTestSupport.h"
#include "base/messages/PUNIXSystemException.h"

namespace {

using namespace mac_files_test;
namespace mfs = PMacFileSystem;

TEST(PMacThrowIfErrorTest, TranslatesCodesByTable)
{
    EXPECT_NO_THROW(PMacThrowIfError(0));
    const struct {
        int32_t code;
        int32_t message;
    } listed[] = {{-33, kErrDirectoryFull},       {-43, kErrNotFound},
                  {-48, kErrDuplicateName},       {-61, kErrWriteNotPermitted},
                  {-503, kErrDriverDisconnected}, {-1407, kErrNotAFolder},
                  {-1409, kErrForkNotFound},      {-1424, kErrIteratorNotSupported},
                  {-5000, kErrNoAccess}};
    for (const auto& entry : listed) {
        try {
            PMacThrowIfError(entry.code);
            ADD_FAILURE() << entry.code << " did not throw";
        } catch (const GSimpleException& exception) {
            EXPECT_EQ(exception.GetCode(), entry.message) << entry.code;
        }
    }
    // Unlisted codes, positive ones included, are the general exception and no GSimpleException.
    for (int32_t code : {-52, 1, -1408, -32768, 40010}) {
        try {
            PMacThrowIfError(code);
            ADD_FAILURE() << code << " did not throw";
        } catch (const GSimpleException&) {
            ADD_FAILURE() << code << " gave a GSimpleException";
        } catch (const GException& exception) {
            EXPECT_EQ(exception.GetCode(), kErrGeneral) << code;
        }
    }
}

CFErrorRef MakeError(CFErrorDomain domain, CFIndex code, CFErrorRef underlying = nullptr)
{
    CFDictionaryRef info = nullptr;
    if (underlying != nullptr) {
        const void* keys[] = {kCFErrorUnderlyingErrorKey};
        const void* values[] = {underlying};
        info = CFDictionaryCreate(kCFAllocatorDefault, keys, values, 1, nullptr, nullptr);
        CFRelease(underlying);
    }
    CFErrorRef error = CFErrorCreate(kCFAllocatorDefault, domain, code, info);
    CFRelease(info);
    return error;
}

// The code thrown for the error, with errno for PUNIXSystemException as -errno.
int32_t ThrownFor(CFErrorRef error)
{
    int32_t thrown = 0;
    try {
        PMacThrowCFError(error);
    } catch (const PUNIXSystemException& exception) {
        thrown = -exception.GetErrorNumber();
    } catch (const GException& exception) {
        thrown = exception.GetCode();
    }
    CFRelease(error);
    return thrown;
}

TEST(PMacThrowCFErrorTest, TranslatesByDomain)
{
    EXPECT_EQ(ThrownFor(MakeError(kCFErrorDomainOSStatus, -43)), kErrNotFound);
    EXPECT_EQ(ThrownFor(MakeError(kCFErrorDomainOSStatus, 0)), kErrGeneral);  // no missing value
    EXPECT_EQ(ThrownFor(MakeError(kCFErrorDomainPOSIX, EACCES)), -EACCES);
    EXPECT_EQ(ThrownFor(MakeError(kCFErrorDomainPOSIX, 0)), kErrGeneral);
    EXPECT_EQ(ThrownFor(MakeError(kCFErrorDomainMach, 5)), kErrGeneral);
    EXPECT_EQ(ThrownFor(MakeError(kCFErrorDomainCocoa, 4, MakeError(kCFErrorDomainPOSIX, ENOENT))), -ENOENT);
    EXPECT_EQ(ThrownFor(MakeError(kCFErrorDomainCocoa, 4)), kErrGeneral);
}

class PMacFileSystemQueryTest : public MacFileLayerTest {};

TEST_F(PMacFileSystemQueryTest, AnswersForFilesFoldersAndMissingItems)
{
    WriteFile(Native("file"), "x");
    ASSERT_EQ(mkdir(Native("folder").c_str(), 0755), 0);
    const struct {
        const char* path;
        bool isFile;
        bool isFolder;
    } cases[] = {
        {"file", true, false}, {"folder", false, true}, {"missing", false, false}, {"missing/deeper", false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(mfs::IsFile(Path(c.path)), c.isFile) << c.path;
        EXPECT_EQ(mfs::IsFolder(Path(c.path)), c.isFolder) << c.path;
        EXPECT_FALSE(mfs::IsAlias(Path(c.path))) << c.path;
    }
    // A path that goes on below a plain file.
    EXPECT_FALSE(mfs::IsFile(Path("file/below")));
    EXPECT_EQ(ThrownCode([&] { mfs::IsFolder(Path("file/below")); }), kErrNotAFolder);
}

TEST_F(PMacFileSystemQueryTest, LinksStandForAliases)
{
    WriteFile(Native("file"), "x");
    ASSERT_EQ(mkdir(Native("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Native("sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("file", Native("toFile").c_str()), 0);
    ASSERT_EQ(symlink(Native("folder").c_str(), Native("toFolder").c_str()), 0);
    ASSERT_EQ(symlink("gone/../x", Native("sub/dangling").c_str()), 0);

    EXPECT_TRUE(mfs::IsFile(Path("toFile")));
    EXPECT_FALSE(mfs::IsFolder(Path("toFile")));
    EXPECT_TRUE(mfs::IsFolder(Path("toFolder")));
    EXPECT_FALSE(mfs::IsFile(Path("toFolder")));
    EXPECT_TRUE(mfs::IsFile(Path("sub/dangling")));
    EXPECT_FALSE(mfs::IsFolder(Path("sub/dangling")));
    for (const char* link : {"toFile", "toFolder", "sub/dangling"})
        EXPECT_TRUE(mfs::IsAlias(Path(link))) << link;

    GPathName resolved;
    EXPECT_TRUE(mfs::ResolveAlias(Path("toFile"), resolved));
    EXPECT_EQ(files_test::Utf8Of(resolved.GetText()), Native("file"));
    EXPECT_FALSE(mfs::ResolveAlias(Path("file"), resolved));
    EXPECT_EQ(files_test::Utf8Of(resolved.GetText()), Native("file"));
    bool aliasFlag = false;
    EXPECT_EQ(mfs::ResolveAliasFile(Path("sub/dangling"), resolved, &aliasFlag), -43);
    EXPECT_TRUE(aliasFlag);
    EXPECT_TRUE(resolved.IsEmpty());
    EXPECT_EQ(ThrownCode([&] { mfs::ResolveAlias(Path("sub/dangling"), resolved); }), kErrNotFound);

    // The link text is kept exactly; the target is made absolute against the link's folder.
    GPathName text;
    mfs::ReadSymbolicLink(Path("sub/dangling"), text);
    EXPECT_EQ(files_test::Utf8Of(text.GetText()), "gone/../x");
    mfs::ReadSymbolicLink(Path("file"), text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(files_test::Utf8Of(mfs::GetAliasTarget(Path("sub/dangling")).GetText()), Native("sub/x"));
    EXPECT_EQ(files_test::Utf8Of(mfs::GetAliasTarget(Path("toFile")).GetText()), Native("file"));
    EXPECT_EQ(files_test::Utf8Of(mfs::GetAliasTarget(Path("file")).GetText()), Native("file"));
    EXPECT_EQ(files_test::Utf8Of(mfs::GetAliasTarget(Path("missing")).GetText()), Native("missing"));
}

void SetFinderFlags(const GPathName& path, uint16_t flags)
{
    FSCatalogInfo info{};
    ASSERT_EQ(FSGetCatalogInfo(path.GetFileRef(), kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr), 0);
    std::memcpy(info.finderInfo + 8, &flags, 2);
    ASSERT_EQ(FSSetCatalogInfo(path.GetFileRef(), kFSCatInfoFinderInfo, &info), 0);
}

TEST_F(PMacFileSystemQueryTest, InvisibleItemsAndPackages)
{
    WriteFile(Native(".hidden"), "");
    WriteFile(Native("flagged"), "");
    WriteFile(Native("plain"), "");
    SetFinderFlags(Path("flagged"), 0x4000);
    EXPECT_TRUE(mfs::IsInvisible(Path(".hidden")));
    EXPECT_TRUE(mfs::IsInvisible(Path("flagged")));
    EXPECT_FALSE(mfs::IsInvisible(Path("plain")));

    for (const char* folder : {"A.app", "B.APP", "C.APP", "D.APP", "E.mpkg"})
        ASSERT_EQ(mkdir(Native(folder).c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Native("C.APP/Contents").c_str(), 0755), 0);
    WriteFile(Native("C.APP/Contents/PkgInfo"), "APPL????");
    SetFinderFlags(Path("D.APP"), 0x2000);
    WriteFile(Native("F.app"), "");
    EXPECT_TRUE(mfs::IsPackage(Path("A.app")));
    EXPECT_FALSE(mfs::IsPackage(Path("B.APP")));  // case matters
    EXPECT_TRUE(mfs::IsPackage(Path("C.APP")));
    EXPECT_TRUE(mfs::IsPackage(Path("D.APP")));
    EXPECT_TRUE(mfs::IsPackage(Path("E.mpkg")));
    EXPECT_FALSE(mfs::IsPackage(Path("F.app")));  // a file
}

TEST_F(PMacFileSystemQueryTest, WriteStateAndFilesInUse)
{
    WriteFile(Native("file"), "data");
    EXPECT_EQ(mfs::GetWriteState(Path("file")), mfs::kWriteStateWritable);
    mfs::SetLocked(Path("file"), true);
    EXPECT_EQ(mfs::GetWriteState(Path("file")), mfs::kWriteStateItemLocked);
    mfs::SetLocked(Path("file"), false);
    EXPECT_EQ(mfs::GetWriteState(Path("file")), mfs::kWriteStateWritable);
    EXPECT_EQ(ThrownCode([&] { mfs::GetWriteState(Path("missing")); }), kErrNotFound);

    EXPECT_FALSE(mfs::IsFileInUse(Path("file")));
    FSIORefNum openFork = 0;
    ASSERT_EQ(FSOpenFork(Path("file").GetFileRef(), 0, nullptr, fsRdPerm, &openFork), 0);
    EXPECT_TRUE(mfs::IsFileInUse(Path("file")));
    ASSERT_EQ(FSCloseFork(openFork), 0);
    EXPECT_FALSE(mfs::IsFileInUse(Path("file")));

    // A conflicting lock held by another process.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        const int own = open(Native("file").c_str(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        fcntl(own, F_SETLK, &lock);
        (void)!write(ready[1], "x", 1);
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_TRUE(mfs::IsFileInUse(Path("file")));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(PMacFileSystemQueryTest, FileTypeFromFinderCodesElseExtension)
{
    WriteFile(Native("plain.txt"), "");
    WriteFile(Native("coded.txt"), "");
    WriteFile(Native("lman.txt"), "");
    GPathName coded = Path("coded.txt");
    GFileType custom(GFileTypeCodeBuffer(0x57585958), GFileTypeCodeBuffer(0x51525354), GString("txt"));
    mfs::CreateFileWithType(coded, &custom, false);
    GPathName lman = Path("lman.txt");
    GFileType lmanType(GFileTypeCodeBuffer(0x4C4D414E), GFileTypeCodeBuffer(0x54455854), GString("txt"));
    mfs::CreateFileWithType(lman, &lmanType, false);

    GFileType* byExtension = GFileType::GetByExtension(GString("txt"));
    EXPECT_EQ(mfs::GetFileType(Path("plain.txt")), byExtension);
    EXPECT_EQ(mfs::GetFileType(Path("lman.txt")), byExtension);
    EXPECT_EQ(mfs::GetFileType(Path("missing.txt")), byExtension);
    GFileType* byCodes = mfs::GetFileType(Path("coded.txt"));
    EXPECT_EQ(byCodes->GetCreatorCode(), 0x57585958u);
    EXPECT_EQ(byCodes->GetTypeCode(), 0x51525354u);
}

}  // namespace
