// Implements the steps the FTP and SFTP connections share: removal by kind, the upload that creates its folders, staged downloads with
// their repeat rule, the local name check of a download into a folder and the progress bracket.
#include "network/transfer/internal/GNFtpConnectionBase.h"

#include "base/streams/GFileBase.h"
#include "base/files/GFileSystem.h"
#include "network/core/GNException.h"
#include "network/core/internal/GNMessageIds.h"
#include "network/transfer/GNStagedLocalFile.h"
#include "base/text/GUTF8Encoding.h"
#include "base/streams/PUNIXFileImp.h"

namespace {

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
    BeginProgress(progress);
    const GBuffer path = RemotePathOfURL(remotePathOrURL);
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
    staged.Commit(overwrite);
}

void GNFtpConnectionBase::DownloadFile(const GBuffer& remotePath, const GPathName& localFile, bool overwrite)
{
    aborted_ = false;
    Download(remotePath, localFile, overwrite, false);
}

// The local name comes from the remote path; one that would leave the folder is refused.
void GNFtpConnectionBase::DownloadFileToFolder(const GBuffer& remotePath, const GPathName& localFolder,
                                               GPathName& chosenFile)
{
    aborted_ = false;
    const GBuffer name = GNRemotePath::GetName(remotePath);
    if (!IsUsableLocalName(name))
        throw GNException(kGNErrInvalidFileName);
    const GPathName wanted(localFolder, GPathName(GString(name, GUTF8Encoding::GetInstance(), true)));
    GFileSystem::CreateUniqueFile(wanted, chosenFile, nullptr, false);
    Download(remotePath, chosenFile, true, true);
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
