// Implements the FTP connection: logon with the server-type check of the greeting, paths resolved
// against the connection's own current folder, the two-attempt rule of removals, folder creation
// level by level, bounded tree walks, staged transfers and the error check of every component call.
#include "network/transfer/GNIPWorksFTPConnectionImp.h"

#include <strings.h>

#include <cctype>
#include <cstring>
#include <string>

#include "base/core/GByteHelpers.h"
#include "base/core/GScopeExit.h"
#include "base/messages/GException.h"
#include "network/core/GNException.h"
#include "network/core/internal/GNMessageIds.h"
#include "network/transfer/internal/GNFtpErrorMap.h"
#include "network/transfer/GNStagedLocalFile.h"
#include "base/core/GNonCopyable.h"

namespace {

const GBuffer kSlash("/");
const GBuffer kCompanionPrefix("._");

// The component's result for a connection the server dropped.
constexpr int32_t kConnectionDropped = 1120;

// Results after which a removal is not tried a second time with the full path.
constexpr int32_t kNoSecondAttempt[] = {118, 142, 144, 145, 302};

// Greeting words in the order they are looked for, with the server type each names.
struct GreetingWord {
    const char* word;
    int32_t type;
};
const GreetingWord kGreetingWords[] = {
    {"pure-ftpd", GNIPWorksFTPConnectionImp::kPureFTPd},
    {"cerberus", GNIPWorksFTPConnectionImp::kCerberus},
    {"rumpus", GNIPWorksFTPConnectionImp::kRumpus},
    {"microsoft ftp service", GNIPWorksFTPConnectionImp::kMicrosoftFTP},
};

// Watches the logon dialogue for the first "220" line and reads the server type from it.
class ServerIDTracker : public GNFtpConnectionLog, private GNonCopyable {
public:
    static constexpr int32_t kNoGreeting = -2;

    void LogLine(const char* line) override
    {
        if (type_ != kNoGreeting || !line || std::strncmp(line, "220", 3) != 0)
            return;
        type_ = GNFtpServerTypeOfGreeting(line + 3);
    }
    int32_t GetType() const { return type_ == kNoGreeting ? -1 : type_; }

private:
    int32_t type_ = kNoGreeting;
};

bool IsURLSchemeChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// The remote path of "scheme://host/path" (relative to the current folder); any other text,
// "in/a:b.pdf" for one, is a path already and stays as it is.
GBuffer StripURL(const GBuffer& text)
{
    const int32_t colon = text.Find(GBuffer("://"), 0, false);
    if (colon <= 0)
        return text;
    for (int32_t i = 0; i < colon; ++i)
        if (!IsURLSchemeChar(text.GetBytes()[i]))
            return text;
    GBuffer rest = text.Substring(colon + 3);
    const int32_t slash = rest.Find('/', 0);
    if (slash < 0)
        return GBuffer();
    return rest.Substring(slash + 1);
}

GBuffer Decimal(int32_t number)
{
    return GBuffer(number);
}

// Holds one deadline, the time-out from now, for every component call of one step of the
// connection, so that the step's time-out bounds the whole step and not each reply.
class SharedDeadline : private GNonCopyable {
public:
    explicit SharedDeadline(GNIPWorksMyFTP& component) : component_(component)
    {
        component_.Do(IPWORKS_FTP_METHOD_CONFIG, "ShareDeadline=True");
    }
    ~SharedDeadline() { component_.Do(IPWORKS_FTP_METHOD_CONFIG, "ShareDeadline=False"); }

private:
    GNIPWorksMyFTP& component_;
};

}  // namespace

int32_t GNFtpServerTypeOfGreeting(const char* line)
{
    std::string lower = line ? line : "";
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const GreetingWord& word : kGreetingWords)
        if (lower.find(word.word) != std::string::npos)
            return word.type;
    return GNIPWorksFTPConnectionImp::kUnknownServer;
}

GNIPWorksFTPConnectionImp::GNIPWorksFTPConnectionImp()
{
    component_.Do(IPWORKS_FTP_METHOD_CONFIG, "CalculatePercentDone=False");
}

GNIPWorksFTPConnectionImp::~GNIPWorksFTPConnectionImp()
{
    LogOff();
}

// The log-off is bounded by one second; the caller's time-out is restored afterwards.
void GNIPWorksFTPConnectionImp::LogOff()
{
    const int timeout = component_.GetInt(IPWORKS_FTP_PROP_TIMEOUT);
    component_.SetInt(IPWORKS_FTP_PROP_TIMEOUT, 1);
    component_.Do(IPWORKS_FTP_METHOD_LOGOFF, nullptr);
    component_.SetInt(IPWORKS_FTP_PROP_CONNECTED, 0);
    component_.SetInt(IPWORKS_FTP_PROP_TIMEOUT, timeout);
    connected_ = false;
    component_.SetServerType(kUnknownServer);
}

// Every remote path of the connection is resolved here before anything is sent for it.
GBuffer GNIPWorksFTPConnectionImp::Resolve(const GBuffer& path) const
{
    return GNRemotePath::Resolve(WholeName(path), currentFolder_);
}

int32_t GNIPWorksFTPConnectionImp::MapKitError(int32_t result, int32_t phase)
{
    const bool passive = component_.GetInt(IPWORKS_FTP_PROP_PASSIVE) != 0;
    return GNFtpMessageIdForResult(result, phase, aborted_, passive, component_.GetLastError());
}

void GNIPWorksFTPConnectionImp::CheckKitResult(int32_t result, int32_t phase)
{
    if (result == 0 && !aborted_)
        return;
    throw GNException(result == 0 ? kGNErrAborted : MapKitError(result, phase));
}

void GNIPWorksFTPConnectionImp::Connect(const GBuffer& host, const GBuffer& user, const GBuffer& password,
                                        int32_t timeout, int32_t port)
{
    aborted_ = false;
    for (const GBuffer* text : {&host, &user, &password})
        WholeName(*text);
    ServerIDTracker tracker;
    // The tracker leaves the component on every way out of Connect.
    component_.AddLog(&tracker);
    const GScopeExit untrack([&] { component_.RemoveLog(&tracker); });
    CheckKitResult(component_.SetInt(IPWORKS_FTP_PROP_REMOTE_PORT, port & 0xFFFF), kFtpPhaseCommand);
    CheckKitResult(component_.SetInt(IPWORKS_FTP_PROP_TIMEOUT, timeout), kFtpPhaseCommand);
    CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_REMOTE_HOST, host.GetCString()), kFtpPhaseHost);
    CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_USER, user.GetCString()), kFtpPhaseCommand);
    CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_PASSWORD, password.GetCString()), kFtpPhaseCommand);
    CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_REMOTE_PATH, ""), kFtpPhaseCommand);
    component_.Do(IPWORKS_FTP_METHOD_CONFIG, "InBufferSize=1048576");
    component_.Do(IPWORKS_FTP_METHOD_CONFIG, "OutBufferSize=1048576");
    const SharedDeadline deadline(component_);
    CheckKitResult(component_.Do(IPWORKS_FTP_METHOD_LOGON, nullptr), kFtpPhaseLogon);
    // The log-on is complete only once the working folder is known and the connection still
    // stands after OPTS; a step that fails ends the log-on it began.
    try {
        CheckKitResult(component_.SetInt(IPWORKS_FTP_PROP_TRANSFER_MODE, 2), kFtpPhaseTransferMode);
        const GBuffer folder(component_.GetText(IPWORKS_FTP_PROP_REMOTE_PATH));
        CheckKitResult(component_.GetLastErrorCode(), kFtpPhaseLogon);
        // A server that refuses UTF-8 names answers for itself; one that never answers, or drops
        // the connection, has not let the log-on finish.
        const int32_t utf8 = component_.SetText(IPWORKS_FTP_PROP_COMMAND, "OPTS UTF8 ON");
        if (component_.GetInt(IPWORKS_FTP_PROP_CONNECTED) == 0)
            CheckKitResult(utf8 != 0 ? utf8 : int32_t(kConnectionDropped), kFtpPhaseLogon);
        currentFolder_ = folder;
    } catch (const GNException&) {
        LogOff();
        throw;
    }
    connected_ = true;
    component_.SetServerType(tracker.GetType());
}

void GNIPWorksFTPConnectionImp::Disconnect()
{
    LogOff();
}

// The component drops its control connection when the dialogue lost its place (a data time-out,
// a reply that is no reply); the connection is then no longer open, whatever was cached.
bool GNIPWorksFTPConnectionImp::IsConnected()
{
    return connected_ && component_.GetInt(IPWORKS_FTP_PROP_CONNECTED) != 0;
}

GBuffer GNIPWorksFTPConnectionImp::GetCurrentFolder()
{
    if (connected_ && !IsConnected())
        throw GNException(kGNErrConnectFirst);
    return currentFolder_;
}

void GNIPWorksFTPConnectionImp::SetPassive(bool passive)
{
    component_.SetInt(IPWORKS_FTP_PROP_PASSIVE, passive ? 1 : 0);
}

// Called from another thread: it only marks the abort and asks the component to stop, which ends
// the running call at once; no setting of the component is touched while that call runs.
void GNIPWorksFTPConnectionImp::Interrupt()
{
    aborted_ = true;
    component_.Do(IPWORKS_FTP_METHOD_INTERRUPT, nullptr);
}

void GNIPWorksFTPConnectionImp::ListInto(const GBuffer& resolved, GNFtpItemCallback* target)
{
    const SharedDeadline deadline(component_);
    CheckKitResult(component_.SetInt(IPWORKS_FTP_PROP_TRANSFER_MODE, 1), kFtpPhaseCommand);
    CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_REMOTE_PATH, resolved.GetCString()), kFtpPhaseCommand);
    CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_REMOTE_FILE, ""), kFtpPhaseCommand);
    CheckKitResult(component_.List(resolved, target), kFtpPhaseCommand);
}

void GNIPWorksFTPConnectionImp::ListFolder(const GBuffer& path, GNFtpItemCallback* target)
{
    const GBuffer resolved = Resolve(path);
    aborted_ = false;
    ListInto(resolved, target);
}

void GNIPWorksFTPConnectionImp::SetFirewall(uint8_t kind, const GBuffer& host, const GBuffer& user,
                                            const GBuffer& password, uint16_t port)
{
    if (kind == 0)
        return;
    aborted_ = false;
    for (const GBuffer* text : {&host, &user, &password})
        WholeName(*text);
    CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_FIREWALL_HOST, host.GetCString()), kFtpPhaseCommand);
    CheckKitResult(component_.SetInt(IPWORKS_FTP_PROP_FIREWALL_TYPE, kind), kFtpPhaseCommand);
    CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_FIREWALL_USER, user.GetCString()), kFtpPhaseCommand);
    CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_FIREWALL_PASSWORD, password.GetCString()), kFtpPhaseCommand);
    CheckKitResult(component_.SetInt(IPWORKS_FTP_PROP_FIREWALL_PORT, port), kFtpPhaseCommand);
}

// Whether the folder could be entered. A refusal leaves the caller its other way, unless it ended
// the connection: that failure is raised, so that its cause is what the caller hears.
bool GNIPWorksFTPConnectionImp::EnteredFolder(const GBuffer& folder)
{
    const int32_t result = component_.SetText(IPWORKS_FTP_PROP_REMOTE_PATH, folder.GetCString());
    if (result != 0 && component_.GetInt(IPWORKS_FTP_PROP_CONNECTED) == 0)
        CheckKitResult(result, kFtpPhaseCommand);
    return result == 0;
}

void GNIPWorksFTPConnectionImp::RemoveByTwoAttempts(int method, const GBuffer& path, bool walkOnRefusal)
{
    const GBuffer full = Resolve(path);
    const GBuffer parent = GNRemotePath::GetParent(full, true);
    const GBuffer leaf = GNRemotePath::GetName(full);
    if (!EnteredFolder(parent)) {
        if (walkOnRefusal)
            WalkCreatingFolders(path);
        else
            CheckKitResult(component_.Do(method, full.GetCString()), kFtpPhaseCommand);
        return;
    }
    const int32_t first = component_.Do(method, leaf.GetCString());
    if (first == 0)
        return;
    const std::string firstText = component_.GetLastError() ? component_.GetLastError() : "";
    bool retry = !aborted_;
    for (int32_t code : kNoSecondAttempt)
        retry = retry && code != first;
    if (retry && component_.Do(method, full.GetCString()) == 0)
        return;
    const bool passive = component_.GetInt(IPWORKS_FTP_PROP_PASSIVE) != 0;
    throw GNException(GNFtpMessageIdForResult(first, kFtpPhaseCommand, aborted_, passive, firstText.c_str()));
}

void GNIPWorksFTPConnectionImp::DeleteFile(const GBuffer& path, bool deleteCompanion)
{
    aborted_ = false;
    if (path.IsEmpty())
        return;
    RemoveByTwoAttempts(IPWORKS_FTP_METHOD_DELETE_FILE, path, false);
    if (!deleteCompanion)
        return;
    const GBuffer companion =
        GNRemotePath::Join(GNRemotePath::GetParent(path, true), kCompanionPrefix + GNRemotePath::GetName(path));
    if (Exists(companion))
        DeleteFile(companion, false);
}

void GNIPWorksFTPConnectionImp::RemoveFolder(const GBuffer& path)
{
    aborted_ = false;
    RemoveByTwoAttempts(IPWORKS_FTP_METHOD_REMOVE_FOLDER, path, false);
}

void GNIPWorksFTPConnectionImp::Rename(const GBuffer& path, const GBuffer& newName)
{
    aborted_ = false;
    if (path.IsEmpty() || newName.IsEmpty())
        return;
    const GBuffer resolved = Resolve(path);
    WholeName(newName);
    CheckKitResult(
        component_.SetText(IPWORKS_FTP_PROP_REMOTE_PATH, GNRemotePath::GetParent(resolved, true).GetCString()),
        kFtpPhaseCommand);
    CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_REMOTE_FILE, resolved.GetCString()), kFtpPhaseCommand);
    CheckKitResult(component_.Do(IPWORKS_FTP_METHOD_RENAME, newName.GetCString()), kFtpPhaseCommand);
}

void GNIPWorksFTPConnectionImp::CreateFolder(const GBuffer& path)
{
    aborted_ = false;
    if (path.IsEmpty() || FolderExists(path))
        return;
    RemoveByTwoAttempts(IPWORKS_FTP_METHOD_MAKE_FOLDER, path, true);
}

// Enters the path level by level and makes each level that cannot be entered. An absolute path
// starts at the root, a relative one at the current folder.
void GNIPWorksFTPConnectionImp::WalkCreatingFolders(const GBuffer& path)
{
    GTable<GBuffer> pieces;
    GTable<char> slash;
    slash.Append('/');
    GSplitBuffer(path, slash, pieces, false);
    GBuffer reached = path.GetBytes()[0] == '/' ? kSlash : currentFolder_;
    for (const GBuffer& piece : pieces) {
        reached = GNRemotePath::Resolve(piece, reached);
        if (!EnteredFolder(reached))
            CheckKitResult(component_.Do(IPWORKS_FTP_METHOD_MAKE_FOLDER, reached.GetCString()), kFtpPhaseCommand);
    }
}

void GNIPWorksFTPConnectionImp::UploadFile(const GBuffer& remotePath, const GPathName& localFile, int32_t startByte)
{
    const GBuffer resolved = Resolve(remotePath);
    aborted_ = false;
    GNStagedLocalFile staged(localFile, true);
    // A start byte that was set goes back to none on every way out of the upload.
    bool startByteSet = false;
    const GScopeExit resetStartByte([&] {
        if (startByteSet)
            component_.SetText(IPWORKS_FTP_PROP_START_BYTE, nullptr);
    });
    if (startByte > 0) {
        startByteSet = true;
        CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_START_BYTE, Decimal(startByte).GetCString()),
                       kFtpPhaseCommand);
    }
    CheckKitResult(component_.SetInt(IPWORKS_FTP_PROP_TRANSFER_MODE, 2), kFtpPhaseCommand);
    CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_REMOTE_FILE, resolved.GetCString()), kFtpPhaseCommand);
    CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_LOCAL_FILE, staged.GetKitPath()), kFtpPhaseCommand);
    CheckKitResult(component_.Do(IPWORKS_FTP_METHOD_UPLOAD, nullptr), kFtpPhaseUpload);
}

GBuffer GNIPWorksFTPConnectionImp::RemotePathOfURL(const GBuffer& remotePathOrURL) const
{
    return StripURL(remotePathOrURL);
}

void GNIPWorksFTPConnectionImp::StartDownload(const GBuffer& remotePath, const char* kitPath, bool overwrite)
{
    const GBuffer resolved = Resolve(remotePath);
    CheckKitResult(component_.SetInt(IPWORKS_FTP_PROP_TRANSFER_MODE, 2), kFtpPhaseCommand);
    CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_REMOTE_FILE, resolved.GetCString()), kFtpPhaseCommand);
    CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_LOCAL_FILE, kitPath), kFtpPhaseCommand);
    CheckKitResult(component_.SetInt(IPWORKS_FTP_PROP_OVERWRITE, overwrite ? 1 : 0), kFtpPhaseCommand);
    CheckKitResult(component_.Do(IPWORKS_FTP_METHOD_DOWNLOAD, nullptr), kFtpPhaseDownload);
}

void GNIPWorksFTPConnectionImp::RepeatDownload()
{
    CheckKitResult(component_.Do(IPWORKS_FTP_METHOD_DOWNLOAD, nullptr), kFtpPhaseDownload);
}

int32_t GNIPWorksFTPConnectionImp::LocalFileExistsCode() const
{
    return kGNErrLocalFileExists;
}

bool GNIPWorksFTPConnectionImp::IsUsableLocalName(const GBuffer& name) const
{
    return !(name.IsEmpty() || name == GBuffer(".") || name == GBuffer(".."));
}

bool GNIPWorksFTPConnectionImp::GetItemInfo(const GBuffer& path, GNFtpItem& item)
{
    const GBuffer full = Resolve(path);
    const GBuffer rel = GNRemotePath::MakeRelative(full, currentFolder_);
    const GBuffer parent = GNRemotePath::GetParent(full, false);
    auto folderItem = [&](const GBuffer& name, const GBuffer& folder) {
        item.isFolder = true;
        item.name = name;
        item.folder = folder;
        item.size = 0;
        return true;
    };
    if (full == kSlash)
        return folderItem(kSlash, GBuffer());
    if (rel.IsEmpty())
        return folderItem(GNRemotePath::GetName(full), parent);
    const SharedDeadline deadline(component_);
    if (component_.SetText(IPWORKS_FTP_PROP_REMOTE_PATH, parent.GetCString()) == 0) {
        CheckKitResult(component_.SetInt(IPWORKS_FTP_PROP_TRANSFER_MODE, 1), kFtpPhaseCommand);
        CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_REMOTE_FILE, ""), kFtpPhaseCommand);
        GNFtpItemTable items;
        CheckKitResult(component_.List(parent, &items), kFtpPhaseCommand);
        for (const GNFtpItem& listed : items) {
            if (listed.GetPath() == full) {
                item = listed;
                return true;
            }
        }
    }
    // A folder the listing did not show is still found by entering it.
    if (component_.SetText(IPWORKS_FTP_PROP_REMOTE_PATH, full.GetCString()) == 0)
        return folderItem(GNRemotePath::GetName(full), parent);
    return false;
}

bool GNIPWorksFTPConnectionImp::FileExists(const GBuffer& path)
{
    aborted_ = false;
    GNFtpItem item;
    return GetItemInfo(path, item) && !item.isFolder;
}

bool GNIPWorksFTPConnectionImp::FolderExists(const GBuffer& path)
{
    aborted_ = false;
    if (path.IsEmpty())
        return true;
    GNFtpItem item;
    return GetItemInfo(path, item) && item.isFolder;
}

bool GNIPWorksFTPConnectionImp::Exists(const GBuffer& path)
{
    component_.SetHideSkipped(false);
    bool found = false;
    try {
        found = FolderExists(path) || FileExists(path);
    } catch (const GNException&) {
        component_.SetHideSkipped(true);
        throw;
    }
    component_.SetHideSkipped(true);
    return found;
}

void GNIPWorksFTPConnectionImp::ChangeFolder(const GBuffer& path)
{
    aborted_ = false;
    currentFolder_ = Resolve(path);
}

int64_t GNIPWorksFTPConnectionImp::GetFileSize(const GBuffer& path)
{
    if (!Exists(path))
        return -1;
    const GBuffer resolved = Resolve(path);
    aborted_ = false;
    CheckKitResult(component_.SetInt(IPWORKS_FTP_PROP_TRANSFER_MODE, 2), kFtpPhaseCommand);
    CheckKitResult(component_.SetText(IPWORKS_FTP_PROP_REMOTE_FILE, resolved.GetCString()), kFtpPhaseCommand);
    return component_.GetInt64(IPWORKS_FTP_PROP_FILE_SIZE, -1);
}

void GNIPWorksFTPConnectionImp::SetUseWindowsMessages(bool use)
{
    if (!use)
        component_.Do(IPWORKS_FTP_METHOD_CONFIG, "UseWindowsMessages=False");
}
