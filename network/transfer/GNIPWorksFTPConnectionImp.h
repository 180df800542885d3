#pragma once

#include <cstdint>

#include "network/transfer/internal/GNFtpConnectionBase.h"
#include "network/transfer/GNIPWorksMyFTP.h"

// The FTP connection over one FTP component: keeps the current remote folder itself, resolves every
// relative path against it, creates and removes remote trees, transfers files through staged local
// files, recognises the server product from its greeting, and turns every failing component result
// into a GNException through the FTP error map.
class GNIPWorksFTPConnectionImp : public GNFtpConnectionBase {
public:
    // Server types GetServerType gives.
    enum : int32_t { kUnknownServer = -1, kCerberus = 0, kPureFTPd = 1, kRumpus = 2, kMicrosoftFTP = 3 };

    GNIPWorksFTPConnectionImp();
    ~GNIPWorksFTPConnectionImp() override;

    bool IsConnected() override;
    void Connect(const GBuffer& host, const GBuffer& user, const GBuffer& password, int32_t timeout,
                 int32_t port) override;
    void ConnectWithKey(const GBuffer&, const GBuffer&, int32_t, const GBuffer&, int32_t, const GBuffer&, int32_t,
                        int32_t) override
    {
    }
    void Disconnect() override;
    void SetPassive(bool passive) override;
    void Interrupt() override;
    void ListFolder(const GBuffer& path, GNFtpItemCallback* target) override;
    void SetFirewall(uint8_t kind, const GBuffer& host, const GBuffer& user, const GBuffer& password,
                     uint16_t port) override;
    void DeleteFile(const GBuffer& path, bool deleteCompanion) override;
    void RemoveFolder(const GBuffer& path) override;
    void Rename(const GBuffer& path, const GBuffer& newName) override;
    void CreateFolder(const GBuffer& path) override;
    void UploadFile(const GBuffer& remotePath, const GPathName& localFile, int32_t startByte) override;
    bool FileExists(const GBuffer& path) override;
    bool FolderExists(const GBuffer& path) override;
    bool Exists(const GBuffer& path) override;
    void ChangeFolder(const GBuffer& path) override;
    GBuffer GetCurrentFolder() override;
    void BeginProgress(GProgressDisplay* progress) override { component_.BeginProgress(progress); }
    void EndProgress() override { component_.EndProgress(); }
    void AddLog(GNFtpConnectionLog* log) override { component_.AddLog(log); }
    void RemoveLog(GNFtpConnectionLog* log) override { component_.RemoveLog(log); }
    int32_t GetServerType() override { return component_.GetServerType(); }
    int64_t GetFileSize(const GBuffer& path) override;
    void SetUseWindowsMessages(bool use) override;

    // The network message id of a failing component result in a phase (GNFtpPhase).
    int32_t MapKitError(int32_t result, int32_t phase);
    // Throws for a failing result, and for any result while an interrupt is pending.
    void CheckKitResult(int32_t result, int32_t phase);

    GNIPWorksMyFTP& GetComponent() { return component_; }

protected:
    void ListWalkedFolder(const GBuffer& path, GNFtpItemCallback* target) override { ListFolder(path, target); }
    void RemoveWalkedFolder(const GBuffer& path) override { RemoveFolder(path); }
    void StartDownload(const GBuffer& remotePath, const char* kitPath, bool overwrite) override;
    void RepeatDownload() override;
    bool IsUsableLocalName(const GBuffer& name) const override;
    int32_t LocalFileExistsCode() const override;
    GBuffer RemotePathOfURL(const GBuffer& remotePathOrURL) const override;

private:
    void LogOff();
    bool EnteredFolder(const GBuffer& folder);
    void RemoveByTwoAttempts(int method, const GBuffer& path, bool walkOnRefusal);
    void WalkCreatingFolders(const GBuffer& path);
    bool GetItemInfo(const GBuffer& path, GNFtpItem& item);
    void ListInto(const GBuffer& resolved, GNFtpItemCallback* target);
    GBuffer Resolve(const GBuffer& path) const;

    GNIPWorksMyFTP component_;
    GBuffer currentFolder_;
};

// The server type a greeting line names (-1 when none of the known words is in it).
int32_t GNFtpServerTypeOfGreeting(const char* line);
