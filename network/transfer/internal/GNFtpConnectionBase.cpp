// Implements the steps the FTP and SFTP connections share: the whole-name rule of remote names,
// removal by kind, the upload that creates its folders, staged downloads with their repeat rule, the
// local name of a download into a folder (removed again when the download fails) and the progress
// bracket.
#include "network/transfer/internal/GNFtpConnectionBase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/messages/GErrorCodes.h"
#include "base/messages/GException.h"
#include "compat/posix/ItemIdentity.h"
#include "compat/posix/PosixIO.h"

#include "base/streams/GFileBase.h"
#include "base/files/GFileSystem.h"
#include "network/core/GNException.h"
#include "network/core/internal/GNMessageIds.h"
#include "network/transfer/GNStagedLocalFile.h"
#include "base/text/GUTF8Encoding.h"
#include "base/streams/PUNIXFileImp.h"

namespace {

// The empty file that holds a unique name in a folder until a download fills it. Released, it is
// removed only while it is still that same empty file, so nothing someone else put there is lost.
class HeldName {
public:
    explicit HeldName(const GPathName& path)
    {
        const GBuffer text = path.GetNativePath().ToBuffer(GUTF8Encoding::GetInstance());
        const std::string full(text.GetBytes(), size_t(text.GetLength()));
        folder_ = PosixIO::ParentOf(full);
        name_ = PosixIO::BaseNameOf(full);
        struct stat made {};
        held_ = lstat(full.c_str(), &made) == 0 && S_ISREG(made.st_mode) &&
                PosixCopy::IdentityAt(AT_FDCWD, full.c_str(), identity_) == 0;
    }

    void Release() const
    {
        if (!held_)
            return;
        const int folder = open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return;
        // A file made since under the freed numbers of the one held is another file.
        struct stat now {};
        PosixCopy::ItemIdentity there;
        if (fstatat(folder, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
            now.st_size == 0 && PosixCopy::IdentityAt(folder, name_.c_str(), there) == 0 &&
            PosixCopy::SameItem(there, identity_))
            unlinkat(folder, name_.c_str(), 0);
        PosixIO::CloseDescriptor(folder);
    }

private:
    std::string folder_;
    std::string name_;
    PosixCopy::ItemIdentity identity_;
    bool held_ = false;
};

// Takes the first entry of a listing and asks for no more.
class FirstEntry : public GNFtpItemCallback {
public:
    void AddItem(const GNFtpItem&) override { found = true; }
    bool IsSatisfied() const override { return found; }
    bool found = false;
};

}  // namespace

void GNFtpConnectionBase::CheckTreeDepth(int32_t depth)
{
    if (depth > kMaxTreeDepth)
        throw GNException(kGNErrRemotePathTooDeep);
}

const GBuffer& GNFtpConnectionBase::WholeName(const GBuffer& name)
{
    static const char kLineEndsAndNul[] = {'\r', '\n', '\0'};
    if (name.FindFirstOf(kLineEndsAndNul, int32_t(sizeof kLineEndsAndNul)) >= 0)
        throw GNException(kGNErrInvalidArgument);
    return name;
}

bool GNFtpConnectionBase::IsFolderEmpty(const GBuffer& path)
{
    if (!FolderExists(path))
        return false;
    FirstEntry first;
    ListWalkedFolder(path, &first);
    return !first.found;
}

int64_t GNFtpConnectionBase::GetFolderSize(const GBuffer& path)
{
    aborted_ = false;
    return FolderSize(path, 0);
}

int64_t GNFtpConnectionBase::FolderSize(const GBuffer& path, int32_t depth)
{
    CheckTreeDepth(depth);
    GNFtpItemTable items;
    ListWalkedFolder(path, &items);
    int64_t total = 0;
    for (const GNFtpItem& item : items)
        total += item.isFolder ? FolderSize(item.GetPath(), depth + 1) : (item.size > 0 ? item.size : 0);
    return total;
}

void GNFtpConnectionBase::DeleteFolder(const GBuffer& path, bool deleteCompanion)
{
    aborted_ = false;
    if (path.IsEmpty())
        return;
    GNFtpItemTable items;
    ListWalkedFolder(path, &items);
    DeleteItems(path, items, deleteCompanion, 0);
    RemoveWalkedFolder(path);
}

// Links are removed as files, never entered.
void GNFtpConnectionBase::DeleteItems(const GBuffer& folder, const GNFtpItemTable& items, bool deleteCompanion,
                                      int32_t depth)
{
    CheckTreeDepth(depth);
    for (const GNFtpItem& item : items) {
        const GBuffer child = folder + GBuffer("/") + item.name;
        if (!item.isFolder) {
            DeleteFile(child, deleteCompanion);
            continue;
        }
        GNFtpItemTable inner;
        ListWalkedFolder(child, &inner);
        DeleteItems(child, inner, deleteCompanion, depth + 1);
        RemoveWalkedFolder(child);
    }
}

void GNFtpConnectionBase::Delete(const GBuffer& path, bool deleteCompanion)
{
    if (path.IsEmpty())
        return;
    if (FileExists(path))
        DeleteFile(path, deleteCompanion);
    else if (FolderExists(path))
        DeleteFolder(path, deleteCompanion);
}

// A failure detaches the display without finishing it.
void GNFtpConnectionBase::UploadFileCreatingFolders(const GBuffer& remotePathOrURL, const GPathName& localFile,
                                                    GProgressDisplay* progress)
{
    const GBuffer path = RemotePathOfURL(WholeName(remotePathOrURL));
    BeginProgress(progress);
    try {
        CreateFolder(GNRemotePath::GetParent(path, false));
        UploadFile(path, localFile, 0);
        EndProgress();
    } catch (const GNException&) {
        BeginProgress(nullptr);
        throw;
    }
}

// A download with overwrite never removes the local file first: the component writes a temporary
// sibling and replaces the file only when the whole file arrived.
void GNFtpConnectionBase::Download(const GBuffer& remotePath, const GPathName& localFile, bool overwrite,
                                   bool retryWhenEmpty)
{
    GNStagedLocalFile staged(localFile, false);
    StartDownload(remotePath, staged.GetKitPath(), overwrite);
    bool again = !GFileSystem::FileExists(staged.GetWorkingPath());
    if (retryWhenEmpty && !again) {
        GFileBase<PUNIXFileImp> file(staged.GetWorkingPath(), false);
        again = file.GetSize() == 0;
    }
    if (again)
        RepeatDownload();
    try {
        staged.Commit(overwrite);
    } catch (const GNException& e) {
        // The refusal the protocol's component gives on the road straight into the file.
        if (e.GetCode() == kGNErrLocalFileExists)
            throw GNException(LocalFileExistsCode());
        throw;
    }
}

void GNFtpConnectionBase::DownloadFile(const GBuffer& remotePath, const GPathName& localFile, bool overwrite)
{
    aborted_ = false;
    Download(remotePath, localFile, overwrite, false);
}

// The local name comes from the remote path; one that would leave the folder is refused, and one
// the local file system cannot hold fails with the kit's name error. The file made to hold the
// name is removed again when the download fails, so that a failure leaves the folder as it was.
void GNFtpConnectionBase::DownloadFileToFolder(const GBuffer& remotePath, const GPathName& localFolder,
                                               GPathName& chosenFile)
{
    aborted_ = false;
    const GBuffer name = GNRemotePath::GetName(WholeName(remotePath));
    if (!IsUsableLocalName(name))
        throw GNException(kGNErrInvalidFileName);
    const GPathName wanted(localFolder, GPathName(GString(name, GUTF8Encoding::GetInstance(), true)));
    try {
        GFileSystem::CreateUniqueFile(wanted, chosenFile, nullptr, false);
    } catch (const GException& e) {
        if (e.GetCode() == kErrNameTooLong)
            throw GNException(kGNErrNameTooLong);
        throw;
    }
    const HeldName held(chosenFile);
    try {
        Download(remotePath, chosenFile, true, true);
    } catch (...) {
        held.Release();
        chosenFile.Clear();
        throw;
    }
}

// The display is let go on every way out; a failure to let it go never hides the transfer's own.
void GNFtpConnectionBase::DownloadFileWithProgress(const GBuffer& remotePath, const GPathName& localFile,
                                                   GProgressDisplay* progress)
{
    BeginProgress(progress);
    try {
        DownloadFile(remotePath, localFile, false);
    } catch (...) {
        try {
            EndProgress();
        } catch (...) {
        }
        throw;
    }
    EndProgress();
}
