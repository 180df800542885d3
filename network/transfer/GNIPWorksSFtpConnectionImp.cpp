// Implements the SFTP connection: log-on with the host-key check, listings with name checks,
// item queries, folder and file requests, staged transfers with progress, interruption from another
// thread, and the SFTP error map applied to every checked component step.
#include "network/transfer/GNIPWorksSFtpConnectionImp.h"

#include <QDateTime>
#include <QString>

#include <cstring>

#include "network/core/GNException.h"
#include "network/core/internal/GNMessageIds.h"
#include "network/transfer/internal/GNFtpErrorMap.h"
#include "network/transfer/internal/GNSFtpErrorMap.h"
#include "network/transfer/GNStagedLocalFile.h"
#include "base/core/GProgressDisplay.h"

namespace {

constexpr int32_t kPasswordMode = 2;
constexpr int32_t kPublicKeyMode = 3;
constexpr char kListingTimeFormat[] = "HH:mm:ss dd/MM/yyyy";
constexpr char kCiphers[] =
    "aes256-ctr,aes256-cbc,aes192-ctr,aes192-cbc,aes128-ctr,aes128-cbc,3des-ctr,3des-cbc,cast128-cbc,blowfish-cbc";

// The key-store kinds a key log-on accepts; the component reads the PEM kinds and refuses the rest
// at log-on.
bool IsKnownKeyStoreType(int32_t type)
{
    return type == 2 || type == 3 || (type >= 6 && type <= 13);
}

// A name a folder entry can really have: not empty, no "/" or NUL, and not "." or "..".
bool IsPlainEntryName(const char* name, int32_t length)
{
    if (!name || length <= 0)
        return false;
    if (std::memchr(name, '/', size_t(length)) || std::memchr(name, '\0', size_t(length)))
        return false;
    return !(length == 1 && name[0] == '.') && !(length == 2 && name[0] == '.' && name[1] == '.');
}

bool IsCompanionName(const char* name, int32_t length)
{
    return length >= 2 && name[0] == '.' && name[1] == '_';
}

// Removes a URL's scheme and host part; a path without a scheme loses its first component the same
// way, as the kit's callers expect.
GBuffer StripSchemeAndHost(const GBuffer& remote)
{
    GBuffer path = remote;
    const int32_t colon = path.Find(':');
    if (colon > 0)
        path.Remove(0, colon + 3 <= path.GetLength() ? colon + 3 : path.GetLength());
    const int32_t slash = path.Find('/');
    if (slash > 0)
        path.Remove(0, slash + 1);
    return path;
}

}  // namespace

GNIPWorksSFtpConnectionImp::GNIPWorksSFtpConnectionImp()
{
    Do(IPWORKS_SFTP_METHOD_CONFIG, "TranferMode=0");
    Do(IPWORKS_SFTP_METHOD_CONFIG, "FiletimeFormat=HH:mm:ss dd/MM/yyyy");
    SetText(IPWORKS_SFTP_PROP_ENCRYPTION, kCiphers);
}

GNIPWorksSFtpConnectionImp::~GNIPWorksSFtpConnectionImp()
{
    Do(IPWORKS_SFTP_METHOD_LOG_OFF, nullptr);
    connected_ = false;
}

void GNIPWorksSFtpConnectionImp::CheckKitResult(int32_t result, int32_t stepKind)
{
    const bool aborted = aborted_.load();
    if (result == 0 && !aborted)
        return;
    throw GNException(GNSFtpMessageIdForResult(result, stepKind, aborted));
}

void GNIPWorksSFtpConnectionImp::Connect(const GBuffer& host, const GBuffer& user, const GBuffer& password,
                                         int32_t timeout, int32_t port)
{
    aborted_ = false;
    WholeName(host);
    CheckKitResult(SetInt(IPWORKS_SFTP_PROP_AUTH_MODE, kPasswordMode), kFtpPhaseCommand);
    CheckKitResult(SetInt(IPWORKS_SFTP_PROP_TIMEOUT, timeout), kFtpPhaseCommand);
    CheckKitResult(SetName(IPWORKS_SFTP_PROP_USER, user), kFtpPhaseCommand);
    CheckKitResult(SetName(IPWORKS_SFTP_PROP_PASSWORD, password), kFtpPhaseCommand);
    promptPassword_ = password;
    passwordLogOn_ = true;
    LogOn(host, port);
}

// A key-store kind the kit does not know, or a length that does not fit the data, is refused
// before anything reaches the server.
void GNIPWorksSFtpConnectionImp::ConnectWithKey(const GBuffer& host, const GBuffer& user, int32_t keyStoreType,
                                                const GBuffer& keyStore, int32_t keyStoreLength,
                                                const GBuffer& keyStorePassword, int32_t timeout, int32_t port)
{
    aborted_ = false;
    if (!IsKnownKeyStoreType(keyStoreType))
        throw GNException(kGNErrNoClientCredentials);
    if (keyStoreLength < 0 || keyStoreLength > keyStore.GetLength())
        throw GNException(kGNErrInvalidArgument);
    WholeName(host);
    CheckKitResult(SetInt(IPWORKS_SFTP_PROP_AUTH_MODE, kPublicKeyMode), kFtpPhaseCommand);
    CheckKitResult(SetInt(IPWORKS_SFTP_PROP_TIMEOUT, timeout), kFtpPhaseCommand);
    CheckKitResult(SetName(IPWORKS_SFTP_PROP_USER, user), kFtpPhaseCommand);
    CheckKitResult(SetInt(IPWORKS_SFTP_PROP_KEY_STORE_TYPE, keyStoreType), kFtpPhaseCommand);
    CheckKitResult(SetBytes(IPWORKS_SFTP_PROP_KEY_STORE, keyStore.GetBytes(), keyStoreLength), kFtpPhaseCommand);
    CheckKitResult(SetText(IPWORKS_SFTP_PROP_KEY_STORE_PASSWORD, keyStorePassword.GetCString()), kFtpPhaseCommand);
    CheckKitResult(SetText(IPWORKS_SFTP_PROP_KEY_SUBJECT, "*"), kFtpPhaseCommand);
    // A password of an earlier log-on is neither sent nor offered to prompts.
    CheckKitResult(SetText(IPWORKS_SFTP_PROP_PASSWORD, ""), kFtpPhaseCommand);
    promptPassword_ = GBuffer();
    passwordLogOn_ = false;
    LogOn(host, port);
}

int GNIPWorksSFtpConnectionImp::SetName(int property, const GBuffer& name)
{
    return SetText(property, WholeName(name).GetCString());
}

int GNIPWorksSFtpConnectionImp::DoOnName(int method, const GBuffer& name)
{
    return Do(method, WholeName(name).GetCString());
}

void GNIPWorksSFtpConnectionImp::LogOn(const GBuffer& host, int32_t port)
{
    CheckKitResult(SetText(IPWORKS_SFTP_PROP_REMOTE_PATH, ""), kFtpPhaseCommand);
    CheckKitResult(DoLogOn(host.GetCString(), port), kFtpPhaseLogon);
    connected_ = true;
}

// The component ends a session whose step outlasted the time-out or lost the connection; such a
// session is no longer open, whatever the last log-on left.
bool GNIPWorksSFtpConnectionImp::IsConnected()
{
    return connected_ && GetInt(IPWORKS_SFTP_PROP_CONNECTED) != 0;
}

void GNIPWorksSFtpConnectionImp::Disconnect()
{
    Do(IPWORKS_SFTP_METHOD_LOG_OFF, nullptr);
    connected_ = false;
    promptPassword_ = GBuffer();
}

// Safe from another thread: only the atomic mark and the component's interrupt method are touched.
void GNIPWorksSFtpConnectionImp::Interrupt()
{
    aborted_ = true;
    Do(IPWORKS_SFTP_METHOD_INTERRUPT, nullptr);
}

void GNIPWorksSFtpConnectionImp::ListFolder(const GBuffer& path, GNFtpItemCallback* target)
{
    aborted_ = false;
    ListInto(path, target);
}

void GNIPWorksSFtpConnectionImp::ListInto(const GBuffer& path, GNFtpItemCallback* target)
{
    GNFtpItemCallback* previousTarget = listingTarget_;
    listingFolder_ = GNRemotePath::Join(GetCurrentFolder(), path);
    listingTarget_ = target;
    const GBuffer kept = GetCurrentFolder();
    try {
        CheckKitResult(SetName(IPWORKS_SFTP_PROP_REMOTE_PATH, path), kFtpPhaseCommand);
        CheckKitResult(SetText(IPWORKS_SFTP_PROP_REMOTE_FILE, ""), kFtpPhaseCommand);
        CheckKitResult(Do(IPWORKS_SFTP_METHOD_LIST, nullptr), kFtpPhaseCommand);
    } catch (...) {
        SetText(IPWORKS_SFTP_PROP_REMOTE_PATH, kept.GetCString());
        listingTarget_ = previousTarget;
        listingFolder_ = GBuffer();
        throw;
    }
    SetText(IPWORKS_SFTP_PROP_REMOTE_PATH, kept.GetCString());
    listingTarget_ = previousTarget;
    listingFolder_ = GBuffer();
}

// Names from the server that no folder entry can have are dropped, so that no path built from them
// leaves the listed folder. A target that has seen enough ends the listing.
int GNIPWorksSFtpConnectionImp::FireDirList(IPWorksSFTPDirListEvent& event)
{
    if (!listingTarget_ || !IsPlainEntryName(event.fileName, event.fileNameLength))
        return 0;
    if (listingFilter_ && IsCompanionName(event.fileName, event.fileNameLength))
        return 0;
    GNFtpItem item;
    item.isFolder = event.isFolder != 0;
    item.name = GBuffer(event.fileName, event.fileNameLength);
    item.folder = listingFolder_;
    item.size = event.fileSize;
    const QDateTime modified =
        QDateTime::fromString(QString::fromLatin1(event.fileTime ? event.fileTime : ""), kListingTimeFormat);
    item.modified = modified.isValid() ? modified : QDateTime();
    listingTarget_->AddItem(item);
    return listingTarget_->IsSatisfied() ? 1 : 0;
}

void GNIPWorksSFtpConnectionImp::SetFirewall(uint8_t kind, const GBuffer& host, const GBuffer& user,
                                             const GBuffer& password, uint16_t port)
{
    aborted_ = false;
    CheckKitResult(SetName(IPWORKS_SFTP_PROP_FIREWALL_HOST, host), kFtpPhaseCommand);
    CheckKitResult(SetInt(IPWORKS_SFTP_PROP_FIREWALL_TYPE, kind), kFtpPhaseCommand);
    CheckKitResult(SetName(IPWORKS_SFTP_PROP_FIREWALL_USER, user), kFtpPhaseCommand);
    CheckKitResult(SetName(IPWORKS_SFTP_PROP_FIREWALL_PASSWORD, password), kFtpPhaseCommand);
    CheckKitResult(SetInt(IPWORKS_SFTP_PROP_FIREWALL_PORT, port), kFtpPhaseCommand);
}

void GNIPWorksSFtpConnectionImp::DeleteFile(const GBuffer& path, bool deleteCompanion)
{
    if (path.IsEmpty())
        return;
    aborted_ = false;
    CheckKitResult(DoOnName(IPWORKS_SFTP_METHOD_DELETE_FILE, path), kFtpPhaseCommand);
    if (!deleteCompanion)
        return;
    const GBuffer companion = GNRemotePath::GetParent(path, true) + GBuffer("._") + GNRemotePath::GetName(path);
    if (Exists(companion))
        CheckKitResult(DoOnName(IPWORKS_SFTP_METHOD_DELETE_FILE, companion), kFtpPhaseCommand);
}

void GNIPWorksSFtpConnectionImp::RemoveWalkedFolder(const GBuffer& path)
{
    CheckKitResult(DoOnName(IPWORKS_SFTP_METHOD_REMOVE_FOLDER, path), kFtpPhaseCommand);
}

void GNIPWorksSFtpConnectionImp::RemoveFolder(const GBuffer& path)
{
    if (path.IsEmpty())
        return;
    aborted_ = false;
    CheckKitResult(DoOnName(IPWORKS_SFTP_METHOD_REMOVE_FOLDER, path), kFtpPhaseCommand);
}

void GNIPWorksSFtpConnectionImp::Rename(const GBuffer& path, const GBuffer& newName)
{
    if (path.IsEmpty() || newName.IsEmpty())
        return;
    aborted_ = false;
    CheckKitResult(SetName(IPWORKS_SFTP_PROP_REMOTE_FILE, path), kFtpPhaseCommand);
    CheckKitResult(DoOnName(IPWORKS_SFTP_METHOD_RENAME, newName), kFtpPhaseCommand);
}

// An empty path names no folder to make, so nothing is asked of the server.
void GNIPWorksSFtpConnectionImp::CreateFolder(const GBuffer& path)
{
    if (path.IsEmpty())
        return;
    aborted_ = false;
    CheckKitResult(SetName(IPWORKS_SFTP_PROP_REMOTE_FILE, path), kFtpPhaseCommand);
    if (QueryItem(IPWORKS_SFTP_PROP_FILE_EXISTS) != 0) {
        if (QueryItem(IPWORKS_SFTP_PROP_IS_FOLDER) != 0)
            return;
        throw GNException(kGNErrLocalFileExistsNoOverwrite);
    }
    CheckKitResult(DoOnName(IPWORKS_SFTP_METHOD_MAKE_FOLDER, path), kFtpPhaseCommand);
}

void GNIPWorksSFtpConnectionImp::UploadFile(const GBuffer& remotePath, const GPathName& localFile, int32_t startByte)
{
    aborted_ = false;
    GNStagedLocalFile staged(localFile, true);
    CheckKitResult(SetInt64(IPWORKS_SFTP_PROP_START_BYTE, startByte), kFtpPhaseCommand);
    CheckKitResult(SetName(IPWORKS_SFTP_PROP_REMOTE_FILE, remotePath), kFtpPhaseCommand);
    CheckKitResult(SetText(IPWORKS_SFTP_PROP_LOCAL_FILE, staged.GetKitPath()), kFtpPhaseCommand);
    CheckKitResult(SetInt(IPWORKS_SFTP_PROP_OVERWRITE, 1), kFtpPhaseCommand);
    CheckKitResult(Do(IPWORKS_SFTP_METHOD_UPLOAD, nullptr), kFtpPhaseUpload);
}

GBuffer GNIPWorksSFtpConnectionImp::RemotePathOfURL(const GBuffer& remotePathOrURL) const
{
    return StripSchemeAndHost(remotePathOrURL);
}

void GNIPWorksSFtpConnectionImp::StartDownload(const GBuffer& remotePath, const char* kitPath, bool overwrite)
{
    CheckKitResult(SetName(IPWORKS_SFTP_PROP_REMOTE_FILE, remotePath), kFtpPhaseCommand);
    CheckKitResult(SetText(IPWORKS_SFTP_PROP_LOCAL_FILE, kitPath), kFtpPhaseCommand);
    CheckKitResult(SetInt(IPWORKS_SFTP_PROP_OVERWRITE, overwrite ? 1 : 0), kFtpPhaseCommand);
    CheckKitResult(Do(IPWORKS_SFTP_METHOD_DOWNLOAD, nullptr), kFtpPhaseDownload);
}

void GNIPWorksSFtpConnectionImp::RepeatDownload()
{
    CheckKitResult(Do(IPWORKS_SFTP_METHOD_DOWNLOAD, nullptr), kFtpPhaseDownload);
}

int32_t GNIPWorksSFtpConnectionImp::LocalFileExistsCode() const
{
    return kGNErrLocalFileExistsNoOverwrite;
}

bool GNIPWorksSFtpConnectionImp::IsUsableLocalName(const GBuffer& name) const
{
    return IsPlainEntryName(name.GetBytes(), name.GetLength());
}

int64_t GNIPWorksSFtpConnectionImp::QueryItem(int property)
{
    const int64_t value = property == IPWORKS_SFTP_PROP_FILE_SIZE ? GetInt64(property) : GetInt(property);
    CheckKitResult(GetLastErrorCode(), kFtpPhaseCommand);
    return value;
}

bool GNIPWorksSFtpConnectionImp::LookAt(const GBuffer& path, bool wantFolder)
{
    aborted_ = false;
    CheckKitResult(SetName(IPWORKS_SFTP_PROP_REMOTE_FILE, path), kFtpPhaseCommand);
    if (QueryItem(IPWORKS_SFTP_PROP_FILE_EXISTS) == 0)
        return false;
    return (QueryItem(IPWORKS_SFTP_PROP_IS_FOLDER) != 0) == wantFolder;
}

bool GNIPWorksSFtpConnectionImp::FileExists(const GBuffer& path)
{
    return LookAt(path, false);
}

bool GNIPWorksSFtpConnectionImp::FolderExists(const GBuffer& path)
{
    return LookAt(path, true);
}

bool GNIPWorksSFtpConnectionImp::Exists(const GBuffer& path)
{
    listingFilter_ = false;
    try {
        const bool found = FolderExists(path) || FileExists(path);
        listingFilter_ = true;
        return found;
    } catch (...) {
        listingFilter_ = true;
        throw;
    }
}

void GNIPWorksSFtpConnectionImp::ChangeFolder(const GBuffer& path)
{
    if (path.IsEmpty())
        return;
    aborted_ = false;
    const GBuffer resolved = GNRemotePath::Resolve(path, GetCurrentFolder());
    CheckKitResult(SetName(IPWORKS_SFTP_PROP_REMOTE_PATH, resolved), kFtpPhaseCommand);
}

GBuffer GNIPWorksSFtpConnectionImp::GetCurrentFolder()
{
    return GBuffer(GetText(IPWORKS_SFTP_PROP_REMOTE_PATH));
}

int64_t GNIPWorksSFtpConnectionImp::GetFileSize(const GBuffer& path)
{
    if (!Exists(path))
        return -1;
    CheckKitResult(SetName(IPWORKS_SFTP_PROP_REMOTE_FILE, GNRemotePath::Resolve(path, GetCurrentFolder())),
                   kFtpPhaseCommand);
    return QueryItem(IPWORKS_SFTP_PROP_FILE_SIZE);
}

int GNIPWorksSFtpConnectionImp::FireTransfer(IPWorksSFTPTransferEvent& event)
{
    progress_.Show(event.bytesTransferred);
    return 0;
}

int GNIPWorksSFtpConnectionImp::FireSSHServerAuthentication(IPWorksSFTPServerAuthenticationEvent& event)
{
    const GBuffer fingerprint(event.fingerprint ? event.fingerprint : "");
    event.accept = !fingerprint.IsEmpty() && trustedHostKeys_.Find(fingerprint) >= 0 ? 1 : 0;
    return 0;
}

// Only a password log-on answers prompts, and only with its own password.
int GNIPWorksSFtpConnectionImp::FireAuthenticationPrompt(IPWorksSFTPAuthenticationPromptEvent& event)
{
    if (!passwordLogOn_)
        return 0;
    event.response = promptPassword_.GetBytes();
    event.responseLength = promptPassword_.GetLength();
    return 0;
}
