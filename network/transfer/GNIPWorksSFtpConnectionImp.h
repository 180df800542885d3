#pragma once

#include <cstdint>

#include "network/transfer/internal/GNFtpConnectionBase.h"
#include "network/core/GNIPWorksComponent.h"
#include "network/transfer/internal/GNTransferProgress.h"
#include "network/transfer/SFTP.h"

// The file-transfer connection over SFTP: logs on by password or key after checking the server's
// host key against the trusted fingerprints, lists, creates, renames and deletes remote items and
// transfers files through staged local files, turning every failing component result into a
// GNException through the SFTP error map. Protocol-log observers are accepted and never fed.
class GNIPWorksSFtpConnectionImp : public GNFtpConnectionBase, public GNIPWorksComponent<SFTP> {
public:
    GNIPWorksSFtpConnectionImp();
    ~GNIPWorksSFtpConnectionImp() override;

    // The host keys accepted at log-on, as "SHA256:" fingerprints (unpadded base64, as ssh-keygen -l
    // shows them). Empty by default: no server is accepted until one is trusted.
    void SetTrustedHostKeys(const GTable<GBuffer>& fingerprints) { trustedHostKeys_ = fingerprints; }

    bool IsConnected() override;
    void Connect(const GBuffer& host, const GBuffer& user, const GBuffer& password, int32_t timeout,
                 int32_t port) override;
    void ConnectWithKey(const GBuffer& host, const GBuffer& user, int32_t keyStoreType, const GBuffer& keyStore,
                        int32_t keyStoreLength, const GBuffer& keyStorePassword, int32_t timeout,
                        int32_t port) override;
    void Disconnect() override;
    void SetPassive(bool) override {}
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
    void BeginProgress(GProgressDisplay* progress) override { progress_.Begin(progress); }
    void EndProgress() override { progress_.End(); }
    void AddLog(GNFtpConnectionLog*) override {}
    void RemoveLog(GNFtpConnectionLog*) override {}
    int32_t GetServerType() override { return -1; }
    int64_t GetFileSize(const GBuffer& path) override;
    void SetUseWindowsMessages(bool) override {}

    // Throws for a failing result of a step of that kind, and for any result while an interrupt is
    // pending.
    void CheckKitResult(int32_t result, int32_t stepKind);

protected:
    int FireTransfer(IPWorksSFTPTransferEvent& event) override;
    int FireSSHServerAuthentication(IPWorksSFTPServerAuthenticationEvent& event) override;
    int FireAuthenticationPrompt(IPWorksSFTPAuthenticationPromptEvent& event) override;
    int FireDirList(IPWorksSFTPDirListEvent& event) override;
    void ListWalkedFolder(const GBuffer& path, GNFtpItemCallback* target) override { ListInto(path, target); }
    void RemoveWalkedFolder(const GBuffer& path) override;
    void StartDownload(const GBuffer& remotePath, const char* kitPath, bool overwrite) override;
    void RepeatDownload() override;
    bool IsUsableLocalName(const GBuffer& name) const override;
    int32_t LocalFileExistsCode() const override;
    GBuffer RemotePathOfURL(const GBuffer& remotePathOrURL) const override;

private:
    // Every remote name and argument reaches the component through these two, whole or not at all.
    int SetName(int property, const GBuffer& name);
    int DoOnName(int method, const GBuffer& name);
    void LogOn(const GBuffer& host, int32_t port);
    // Reads an item property of the remote-file property's item; a failed look throws.
    int64_t QueryItem(int property);
    bool LookAt(const GBuffer& path, bool wantFolder);
    void ListInto(const GBuffer& path, GNFtpItemCallback* target);

    GNFtpItemCallback* listingTarget_ = nullptr;
    GBuffer listingFolder_;
    GNTransferProgress progress_;
    bool listingFilter_ = true;
    GTable<GBuffer> trustedHostKeys_;
    // The log-on password, kept only for keyboard-interactive prompts of a password log-on.
    GBuffer promptPassword_;
    bool passwordLogOn_ = false;
};
