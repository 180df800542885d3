#pragma once

#include <atomic>

#include "network/transfer/GNFtpConnectionImp.h"

// The steps both file-transfer connections (FTP and SFTP) take alike: the pending-interrupt mark,
// the connected flag, the empty-folder check, the folder walks (folder size, tree deletion) with their depth limit, removal
// by kind, the upload that creates its folders, and the downloads into staged local files with
// their local name check and progress bracket. Each protocol supplies how one folder of a walk is
// listed and removed, and how one download request is made.
class GNFtpConnectionBase : public GNFtpConnectionImp {
public:
    // How deep the folder walks (folder size, tree deletion) descend before they give up.
    static constexpr int32_t kMaxTreeDepth = 64;

    bool IsConnected() override { return connected_; }
    bool IsFolderEmpty(const GBuffer& path) override;
    int64_t GetFolderSize(const GBuffer& path) override;
    void Delete(const GBuffer& path, bool deleteCompanion) override;
    void DeleteFolder(const GBuffer& path, bool deleteCompanion) override;
    void UploadFileCreatingFolders(const GBuffer& remotePathOrURL, const GPathName& localFile,
                                   GProgressDisplay* progress) override;
    void DownloadFile(const GBuffer& remotePath, const GPathName& localFile, bool overwrite) override;
    void DownloadFileToFolder(const GBuffer& remotePath, const GPathName& localFolder, GPathName& chosenFile) override;
    void DownloadFileWithProgress(const GBuffer& remotePath, const GPathName& localFile,
                                  GProgressDisplay* progress) override;

protected:
    // Lists one folder of a walk.
    virtual void ListWalkedFolder(const GBuffer& path, GNFtpItemCallback* target) = 0;
    // Removes a folder of a walk once its items are gone.
    virtual void RemoveWalkedFolder(const GBuffer& path) = 0;
    // Sets up and runs the download of the remote file into the kit path of the staged local file.
    virtual void StartDownload(const GBuffer& remotePath, const char* kitPath, bool overwrite) = 0;
    // Runs the download set up by StartDownload once more.
    virtual void RepeatDownload() = 0;
    // Whether a remote file's name may name the local file DownloadFileToFolder makes.
    virtual bool IsUsableLocalName(const GBuffer& name) const = 0;
    // The remote path an upload target names, as a URL or as a path.
    virtual GBuffer RemotePathOfURL(const GBuffer& remotePathOrURL) const = 0;
    // The error the protocol's component gives for a local file that exists where overwrite is off.
    virtual int32_t LocalFileExistsCode() const = 0;

    // Throws the too-deep error when a folder walk has gone past kMaxTreeDepth levels.
    static void CheckTreeDepth(int32_t depth);
    // Every remote name and argument passes here before the call that takes it sends anything: one
    // that holds CR, LF or NUL would end a command early or reach the server cut short, so it is
    // refused whole with the invalid-argument error. Returns the name.
    static const GBuffer& WholeName(const GBuffer& name);
    // Links are listed as files, so the walks never follow one.
    int64_t FolderSize(const GBuffer& path, int32_t depth);
    void DeleteItems(const GBuffer& folder, const GNFtpItemTable& items, bool deleteCompanion, int32_t depth);
    // Downloads through a staged local file; the request is made again when no file arrived, or,
    // with retryWhenEmpty, when an empty one did.
    void Download(const GBuffer& remotePath, const GPathName& localFile, bool overwrite, bool retryWhenEmpty);

    bool connected_ = false;
    std::atomic<bool> aborted_{false};
};
