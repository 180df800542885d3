#pragma once

#include <QDateTime>

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/files/GPathName.h"
#include "base/core/GTable.h"

class GProgressDisplay;

// One entry of a remote folder listing.
struct GNFtpItem {
    bool isFolder = false;
    GBuffer name;    // UTF-8, never holding "/"
    GBuffer folder;  // the folder it was listed from; may be empty
    int64_t size = 0;
    QDateTime modified;  // null when the server's time text did not parse

    // The entry's full remote path: folder and name joined by one "/".
    GBuffer GetPath() const;
};

// Receives listing entries, one call per entry while the listing runs.
class GNFtpItemCallback {
public:
    virtual ~GNFtpItemCallback() = default;
    virtual void AddItem(const GNFtpItem& item) = 0;
    // True once the receiver needs no more entries; a listing may then end early.
    virtual bool IsSatisfied() const { return false; }
};

// Collects listing entries in arrival order.
class GNFtpItemTable : public GTable<GNFtpItem>, public GNFtpItemCallback {
public:
    void AddItem(const GNFtpItem& item) override { Append(item); }
};

// Observes a connection's protocol dialogue, one UTF-8 line per call, passwords masked.
class GNFtpConnectionLog {
public:
    virtual ~GNFtpConnectionLog() = default;
    virtual void LogLine(const char* line) = 0;
};

// A connection to a remote file server (FTP or SFTP). Remote paths are UTF-8 byte texts with "/"
// as separator; relative ones are taken from the current remote folder. A remote path, name or
// other text for the server (host, user, password) that holds CR, LF or NUL is refused with
// 10111030 before anything is sent. Every failure is thrown as a GNException with a network
// message id. One thread uses a connection; Interrupt may come from another thread while an
// operation runs.
class GNFtpConnectionImp {
public:
    virtual ~GNFtpConnectionImp() = default;

    virtual bool IsConnected() = 0;
    virtual void Connect(const GBuffer& host, const GBuffer& user, const GBuffer& password, int32_t timeout,
                         int32_t port) = 0;
    virtual void ConnectWithKey(const GBuffer& host, const GBuffer& user, int32_t keyStoreType, const GBuffer& keyStore,
                                int32_t keyStoreLength, const GBuffer& keyStorePassword, int32_t timeout,
                                int32_t port) = 0;
    virtual void Disconnect() = 0;
    virtual void SetPassive(bool passive) = 0;
    virtual void Interrupt() = 0;
    virtual void ListFolder(const GBuffer& path, GNFtpItemCallback* target) = 0;
    virtual void SetFirewall(uint8_t kind, const GBuffer& host, const GBuffer& user, const GBuffer& password,
                             uint16_t port) = 0;
    virtual int64_t GetFolderSize(const GBuffer& path) = 0;
    virtual void Delete(const GBuffer& path, bool deleteCompanion) = 0;
    virtual void DeleteFile(const GBuffer& path, bool deleteCompanion) = 0;
    virtual void DeleteFolder(const GBuffer& path, bool deleteCompanion) = 0;
    virtual void RemoveFolder(const GBuffer& path) = 0;
    virtual void Rename(const GBuffer& path, const GBuffer& newName) = 0;
    virtual void CreateFolder(const GBuffer& path) = 0;
    virtual void UploadFile(const GBuffer& remotePath, const GPathName& localFile, int32_t startByte) = 0;
    virtual void UploadFileCreatingFolders(const GBuffer& remotePathOrURL, const GPathName& localFile,
                                           GProgressDisplay* progress) = 0;
    virtual void DownloadFile(const GBuffer& remotePath, const GPathName& localFile, bool overwrite) = 0;
    virtual void DownloadFileToFolder(const GBuffer& remotePath, const GPathName& localFolder,
                                      GPathName& chosenFile) = 0;
    virtual void DownloadFileWithProgress(const GBuffer& remotePath, const GPathName& localFile,
                                          GProgressDisplay* progress) = 0;
    virtual bool FileExists(const GBuffer& path) = 0;
    virtual bool FolderExists(const GBuffer& path) = 0;
    virtual bool IsFolderEmpty(const GBuffer& path) = 0;
    virtual bool Exists(const GBuffer& path) = 0;
    virtual void ChangeFolder(const GBuffer& path) = 0;
    virtual GBuffer GetCurrentFolder() = 0;
    virtual void BeginProgress(GProgressDisplay* progress) = 0;
    virtual void EndProgress() = 0;
    virtual void AddLog(GNFtpConnectionLog* log) = 0;
    virtual void RemoveLog(GNFtpConnectionLog* log) = 0;
    virtual int32_t GetServerType() = 0;
    virtual int64_t GetFileSize(const GBuffer& path) = 0;
    virtual void SetUseWindowsMessages(bool use) = 0;
};

// Remote-path functions: byte-based, "/" the only separator.
namespace GNRemotePath {

// The folder holding the path (one trailing "/" ignored); "/" for a top-level item; empty when the
// path holds no "/".
GBuffer GetParent(const GBuffer& path, bool keepTrailingSlash);
// The bytes after the last "/"; the whole path when it holds none.
GBuffer GetName(const GBuffer& path);
GBuffer Join(const GBuffer& base, const GBuffer& path);
// Joins the path onto the base and normalises the result to an absolute path.
GBuffer Resolve(const GBuffer& path, const GBuffer& base);
// Drops empty and "." pieces, lets ".." remove the piece before it; always absolute.
void Normalize(GBuffer& path);
// The path relative to the base, with "../" for each level the base must climb; relative paths
// come back unchanged.
GBuffer MakeRelative(const GBuffer& path, const GBuffer& base);

}  // namespace GNRemotePath
