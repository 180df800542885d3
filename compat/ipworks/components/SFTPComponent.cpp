// Implements the SFTP component over an SSH session: its settings, the item queries (by lstat, so
// a link is not a folder), listing, folder and file requests, and downloads through a temporary
// sibling of the local file and uploads from a start offset, with transfer events.
#include "compat/ipworks/IPWorksComponent.h"
#include "compat/ipworks/internal/IPWorksProperties.h"
#include "compat/ipworks/IPWorksSFTP.h"
#include "compat/ipworks/internal/ListingCap.h"
#include "compat/ipworks/internal/LocalDownload.h"
#include "compat/ipworks/internal/RemoteNames.h"
#include "compat/ipworks/internal/SFTPSession.h"
#include "compat/ipworks/internal/StatedSize.h"

#include "compat/posix/PosixIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace ipworks {

namespace {

// libssh2 keeps about one buffer of reads and writes in flight, so a large one keeps the link busy.
constexpr size_t kChunk = 2 * 1024 * 1024;
// A read of at most this many bytes has one request in flight: libssh2 asks for four times the
// read, in requests of at most 30,000 bytes.
constexpr size_t kOneReadBytes = 7500;
constexpr int64_t kOneRequestBytes = 30000;
constexpr char kReadAtUnexpectedOffset[] = "Read Packet At Unexpected Offset";
constexpr int kDefaultTimeout = 60;
constexpr int kDefaultPort = 22;
constexpr long kNewFolderMode = 0777;  // the server's umask applies
constexpr long kNewFileMode = 0666;
constexpr char kDefaultTimeFormat[] = "yyyy-MM-dd HH:mm:ss";
// A listing's name and line buffers hold the longest text an SFTP packet of libssh2 (at most 256
// KiB) can carry. They must never be found too small: libssh2 1.10 then loses another entry of the
// same answer. Should a later libssh2 take larger packets, they grow as it asks, up to a bound.
constexpr size_t kNameBytes = 256 * 1024 + 1;
constexpr size_t kMaxNameBytes = 16 * 1024 * 1024;

// Texts that go to the server as names, and the methods whose first parameter does.
constexpr int kNameProperties[] = {IPWORKS_SFTP_PROP_REMOTE_FILE, IPWORKS_SFTP_PROP_REMOTE_PATH, IPWORKS_SFTP_PROP_USER,
                                   IPWORKS_SFTP_PROP_PASSWORD};
constexpr int kMethodsSendingTheirName[] = {IPWORKS_SFTP_METHOD_DELETE_FILE, IPWORKS_SFTP_METHOD_MAKE_FOLDER,
                                            IPWORKS_SFTP_METHOD_REMOVE_FOLDER, IPWORKS_SFTP_METHOD_RENAME,
                                            IPWORKS_SFTP_METHOD_LOG_ON};
constexpr const char* kNotWhole = "A name for the server holds a line end or NUL";

template <size_t N>
bool IsOneOf(const int (&numbers)[N], int number)
{
    return std::find(std::begin(numbers), std::end(numbers), number) != std::end(numbers);
}

struct TimeToken {
    const char* token;
    const char* printFormat;
    int std::tm::*field;
    int offset;
};

// The tokens of the listing time format, longest first.
const TimeToken kTimeTokens[] = {
    {"yyyy", "%04d", &std::tm::tm_year, 1900}, {"MM", "%02d", &std::tm::tm_mon, 1},
    {"dd", "%02d", &std::tm::tm_mday, 0},      {"HH", "%02d", &std::tm::tm_hour, 0},
    {"mm", "%02d", &std::tm::tm_min, 0},       {"ss", "%02d", &std::tm::tm_sec, 0},
};

std::string FormatLocalTime(const std::string& format, time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    std::string text;
    for (size_t at = 0; at < format.size();) {
        const TimeToken* matched = nullptr;
        for (const TimeToken& token : kTimeTokens)
            if (format.compare(at, std::strlen(token.token), token.token) == 0) {
                matched = &token;
                break;
            }
        if (!matched) {
            text += format[at++];
            continue;
        }
        char digits[16];
        std::snprintf(digits, sizeof digits, matched->printFormat, local.*(matched->field) + matched->offset);
        text += digits;
        at += std::strlen(matched->token);
    }
    return text;
}

// Drops empty and "." pieces and lets ".." remove the piece before it; always absolute.
std::string NormalizeRemote(const std::string& path)
{
    std::vector<std::string> pieces;
    for (size_t at = 0; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string piece = path.substr(at, end - at);
        if (piece == "..") {
            if (!pieces.empty())
                pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        at = end + 1;
    }
    std::string joined;
    for (const std::string& piece : pieces)
        joined += "/" + piece;
    return joined.empty() ? "/" : joined;
}

class SFTPComponent final : public Component {
public:
    SFTPComponent(IPWorksEventSink sink, void* context)
        : Component(sink, context), session_(interrupt_, kDefaultTimeout)
    {
    }

    int Set(int property, int, const void* value, int length) override
    {
        const ValueForm form = FormOfProperty(Kind::SFTP, property);
        if (form == ValueForm::Unknown)
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown property");
        const PropertyValue held = ReadSetValue(form, value, length);
        if (IsOneOf(kNameProperties, property) && !IsWholeRemoteName(held.bytes))
            return Fail(IPWORKS_ERR_INVALID_ARGUMENT, kNotWhole);
        if (property == IPWORKS_SFTP_PROP_REMOTE_PATH)
            return SetRemotePath(held.bytes);
        if (property == IPWORKS_SFTP_PROP_REMOTE_FILE)
            itemLooked_ = false;
        if (property == IPWORKS_SFTP_PROP_TIMEOUT) {
            if (held.number < 0)
                return Fail(IPWORKS_ERR_INVALID_VALUE, "The time-out cannot be negative");
            session_.SetTimeout(int(held.number));
        }
        if (IsReadOnly(property))
            return Fail(IPWORKS_ERR_INVALID_VALUE, "The property is read only");
        values_[property] = held;
        return IPWORKS_OK;
    }

    void* Get(int property, int, int* length, int64_t* value64) override
    {
        returned_ = PropertyValue{};
        returned_.form = FormOfProperty(Kind::SFTP, property);
        switch (property) {
        case IPWORKS_SFTP_PROP_IS_FOLDER:
        case IPWORKS_SFTP_PROP_FILE_SIZE:
        case IPWORKS_SFTP_PROP_FILE_EXISTS:
            ClearError();
            if (LookAtItem() != 0)
                return ReturnGetValue(returned_, length, value64);
            returned_.number = property == IPWORKS_SFTP_PROP_FILE_EXISTS ? itemExists_
                               : property == IPWORKS_SFTP_PROP_IS_FOLDER
                                   ? (itemExists_ && LIBSSH2_SFTP_S_ISDIR(item_.permissions))
                                   : (itemExists_ ? int64_t(item_.filesize) : 0);
            return ReturnGetValue(returned_, length, value64);
        case IPWORKS_SFTP_PROP_PASSWORD:
        case IPWORKS_SFTP_PROP_KEY_STORE_PASSWORD:
        case IPWORKS_SFTP_PROP_FIREWALL_PASSWORD:
        case IPWORKS_SFTP_PROP_KEY_STORE:
            Fail(IPWORKS_ERR_INVALID_VALUE, "Secrets cannot be read back");
            return nullptr;
        case IPWORKS_SFTP_PROP_REMOTE_PATH:
            returned_.bytes = remotePath_;
            return ReturnGetValue(returned_, length, value64);
        case IPWORKS_SFTP_PROP_CONNECTED:
            returned_.number = session_.IsOpen() ? 1 : 0;
            return ReturnGetValue(returned_, length, value64);
        }
        if (returned_.form == ValueForm::Unknown) {
            Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown property");
            return nullptr;
        }
        auto found = values_.find(property);
        if (found != values_.end())
            returned_ = found->second;
        else if (property == IPWORKS_SFTP_PROP_TIMEOUT)
            returned_.number = kDefaultTimeout;
        return ReturnGetValue(returned_, length, value64);
    }

    int Do(int method, int paramCount, void* params[], int paramLengths[]) override
    {
        if (method == IPWORKS_SFTP_METHOD_INTERRUPT) {
            interrupt_.store(true);
            return IPWORKS_OK;
        }
        interrupt_.store(false);
        itemLooked_ = false;
        const std::string first = TextParameter(0, paramCount, params, paramLengths);
        if (IsOneOf(kMethodsSendingTheirName, method) && !IsWholeRemoteName(first))
            return Fail(IPWORKS_ERR_INVALID_ARGUMENT, kNotWhole);
        switch (method) {
        case IPWORKS_SFTP_METHOD_CONFIG:
            return Configure(first);
        case IPWORKS_SFTP_METHOD_LOG_ON:
            return LogOn(first, paramCount > 1 && params ? IPWorksIntOf(params[1]) : kDefaultPort);
        case IPWORKS_SFTP_METHOD_LOG_OFF:
            session_.Close();
            return IPWORKS_OK;
        case IPWORKS_SFTP_METHOD_DELETE_FILE:
            return Simple(
                [&](const std::string& path) {
                    return libssh2_sftp_unlink_ex(Sftp(), path.data(), unsigned(path.size()));
                },
                first);
        case IPWORKS_SFTP_METHOD_MAKE_FOLDER:
            return Simple(
                [&](const std::string& path) {
                    return libssh2_sftp_mkdir_ex(Sftp(), path.data(), unsigned(path.size()), kNewFolderMode);
                },
                first);
        case IPWORKS_SFTP_METHOD_REMOVE_FOLDER:
            return Simple(
                [&](const std::string& path) {
                    return libssh2_sftp_rmdir_ex(Sftp(), path.data(), unsigned(path.size()));
                },
                first);
        case IPWORKS_SFTP_METHOD_RENAME:
            return Rename(first);
        case IPWORKS_SFTP_METHOD_LIST:
            return List();
        case IPWORKS_SFTP_METHOD_DOWNLOAD:
            return Download();
        case IPWORKS_SFTP_METHOD_UPLOAD:
            return Upload();
        }
        return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown method");
    }

    bool IsInterrupt(int method) const override { return method == IPWORKS_SFTP_METHOD_INTERRUPT; }

private:
    static bool IsReadOnly(int property)
    {
        return property == IPWORKS_SFTP_PROP_IS_FOLDER || property == IPWORKS_SFTP_PROP_FILE_SIZE ||
               property == IPWORKS_SFTP_PROP_FILE_EXISTS || property == IPWORKS_SFTP_PROP_CONNECTED;
    }

    std::string Text(int property) const
    {
        auto found = values_.find(property);
        return found == values_.end() ? std::string() : found->second.bytes;
    }

    int64_t Number(int property, int64_t fallback = 0) const
    {
        auto found = values_.find(property);
        return found == values_.end() ? fallback : found->second.number;
    }

    LIBSSH2_SFTP* Sftp() const { return session_.Sftp(); }

    std::string Resolve(const std::string& path) const
    {
        if (path.empty())
            return remotePath_;
        if (path[0] == '/' || remotePath_.empty())
            return path;
        return remotePath_ + (remotePath_.back() == '/' ? "" : "/") + path;
    }

    // While logged on an empty path keeps the current folder.
    int SetRemotePath(const std::string& path)
    {
        if (!session_.IsOpen())
            remotePath_ = path;
        else if (!path.empty())
            remotePath_ = NormalizeRemote(Resolve(path));
        return IPWORKS_OK;
    }

    int Configure(const std::string& setting)
    {
        const size_t equals = setting.find('=');
        const std::string name = setting.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : setting.substr(equals + 1);
        if (name == "FiletimeFormat") {
            timeFormat_ = value;
            return IPWORKS_OK;
        }
        if (name == "TranferMode")
            return IPWORKS_OK;
        return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown setting " + name);
    }

    // Fails unless logged on; gives the result of the last failed session step otherwise.
    int Failed(int waitFailure, const std::string& what)
    {
        const int code = waitFailure ? waitFailure : session_.LastResult();
        return Fail(code, what + " failed");
    }

    int NeedSession() { return session_.IsOpen() ? IPWORKS_OK : Fail(IPWORKS_SFTP_ERR_NOT_CONNECTED, "Not logged on"); }

    int LogOn(const std::string& host, int port)
    {
        if (session_.IsOpen())
            return Fail(IPWORKS_SFTP_ERR_ALREADY_CONNECTED, "Already logged on");
        if (Number(IPWORKS_SFTP_PROP_FIREWALL_TYPE) != 0)
            return Fail(IPWORKS_SFTP_ERR_FIREWALL, "Firewalls are not supported");
        SFTPLogOn logOn;
        logOn.host = host;
        logOn.port = port;
        logOn.user = Text(IPWORKS_SFTP_PROP_USER);
        logOn.authMode = int(Number(IPWORKS_SFTP_PROP_AUTH_MODE, 2));
        logOn.password = Text(IPWORKS_SFTP_PROP_PASSWORD);
        logOn.keyType = int(Number(IPWORKS_SFTP_PROP_KEY_STORE_TYPE));
        logOn.keyStore = Text(IPWORKS_SFTP_PROP_KEY_STORE);
        logOn.keyPassword = Text(IPWORKS_SFTP_PROP_KEY_STORE_PASSWORD);
        logOn.ciphers = Text(IPWORKS_SFTP_PROP_ENCRYPTION);
        logOn.checkHostKey = [this](const std::string& key, const std::string& fingerprint, const char* algorithm) {
            IPWorksSFTPServerAuthenticationEvent event{reinterpret_cast<const unsigned char*>(key.data()),
                                                       int(key.size()), fingerprint.c_str(), algorithm, 0};
            Fire(IPWORKS_SFTP_EVENT_SERVER_AUTHENTICATION, &event);
            return event.accept != 0 && !SinkFailed();
        };
        logOn.answerPrompt = [this](const std::string& instruction, const std::string& prompt, bool echo) {
            IPWorksSFTPAuthenticationPromptEvent event{instruction.c_str(), prompt.c_str(), echo ? 1 : 0, nullptr, 0};
            Fire(IPWORKS_SFTP_EVENT_AUTHENTICATION_PROMPT, &event);
            return event.response && event.responseLength > 0
                       ? std::string(event.response, size_t(event.responseLength))
                       : std::string();
        };
        shortReplies_ = false;
        const int result = session_.Open(logOn);
        if (result != 0)
            return Fail(result, result == IPWORKS_SFTP_ERR_HOST_KEY_REFUSED ? "The server's host key was not accepted"
                                                                            : "Log-on failed");
        if (remotePath_.empty()) {
            // A log-on that cannot say where it is has not finished.
            const int home = SetHome();
            if (home != IPWORKS_OK)
                session_.Close();
            return home;
        }
        remotePath_ = NormalizeRemote(remotePath_);
        return IPWORKS_OK;
    }

    int SetHome()
    {
        char home[4096];
        int failure = 0;
        const int length = session_.RetryInt(
            [&] { return libssh2_sftp_symlink_ex(Sftp(), ".", 1, home, sizeof home - 1, LIBSSH2_SFTP_REALPATH); },
            failure);
        if (length <= 0)
            return Failed(failure, "Finding the home folder");
        // A folder name from the server is taken whole or not at all.
        if (std::memchr(home, '\0', size_t(length)))
            return Fail(IPWORKS_SFTP_ERR_BAD_RESPONSE, "The server named a home folder holding a NUL character");
        remotePath_.assign(home, size_t(length));
        return IPWORKS_OK;
    }

    template <class Request>
    int Simple(Request request, const std::string& path)
    {
        if (NeedSession() != 0)
            return LastErrorCode();
        const std::string resolved = Resolve(path);
        int failure = 0;
        if (session_.RetryInt([&] { return request(resolved); }, failure) != 0)
            return Failed(failure, "The request on " + resolved);
        return IPWORKS_OK;
    }

    int Rename(const std::string& newName)
    {
        const std::string from = Resolve(Text(IPWORKS_SFTP_PROP_REMOTE_FILE));
        return Simple(
            [&](const std::string& to) {
                return libssh2_sftp_rename_ex(Sftp(), from.data(), unsigned(from.size()), to.data(),
                                              unsigned(to.size()),
                                              LIBSSH2_SFTP_RENAME_ATOMIC | LIBSSH2_SFTP_RENAME_NATIVE);
            },
            newName);
    }

    // Looks at the item of the remote-file property once; a missing item is no failure.
    int LookAtItem()
    {
        if (itemLooked_)
            return IPWORKS_OK;
        if (NeedSession() != 0)
            return LastErrorCode();
        const std::string path = Resolve(Text(IPWORKS_SFTP_PROP_REMOTE_FILE));
        item_ = LIBSSH2_SFTP_ATTRIBUTES{};
        int failure = 0;
        const int result = session_.RetryInt(
            [&] {
                return libssh2_sftp_stat_ex(Sftp(), path.data(), unsigned(path.size()), LIBSSH2_SFTP_LSTAT, &item_);
            },
            failure);
        if (result != 0) {
            const int code = failure ? failure : session_.LastResult();
            if (code != IPWORKS_SFTP_ERR_NO_SUCH_PATH)
                return Fail(code, "Looking at " + path + " failed");
        }
        itemExists_ = result == 0;
        itemLooked_ = true;
        return IPWORKS_OK;
    }

    // Opens a remote handle; null with the failure recorded.
    LIBSSH2_SFTP_HANDLE* OpenRemote(const std::string& path, unsigned long flags, long mode, int type)
    {
        int failure = 0;
        auto* handle = static_cast<LIBSSH2_SFTP_HANDLE*>(session_.RetryPointer(
            [&] {
                return static_cast<void*>(
                    libssh2_sftp_open_ex(Sftp(), path.data(), unsigned(path.size()), flags, mode, type));
            },
            failure));
        if (!handle)
            Failed(failure, "Opening " + path);
        return handle;
    }

    // Closes a handle whatever happened before; a failing close of a written file fails the write.
    int CloseRemote(LIBSSH2_SFTP_HANDLE* handle)
    {
        if (!handle || !session_.IsOpen())
            return IPWORKS_OK;
        int failure = 0;
        if (session_.RetryInt([&] { return libssh2_sftp_close_handle(handle); }, failure, false) != 0)
            return Failed(failure, "Closing the remote file");
        return IPWORKS_OK;
    }

    // Entries go to the sink as they arrive. The time-out bounds the whole listing and the caps
    // its size, so a server that lists without end gets neither time nor memory; a sink that
    // answers an entry with nonzero has seen enough, and the listing ends there. The deadline is
    // checked between entries, so that the folder is closed in good order; a step that stalls
    // ends at its own time-out, which ends the session.
    int List()
    {
        if (NeedSession() != 0)
            return LastErrorCode();
        const auto deadline = session_.Deadline();
        LIBSSH2_SFTP_HANDLE* folder = OpenRemote(remotePath_, 0, 0, LIBSSH2_SFTP_OPENDIR);
        if (!folder)
            return LastErrorCode();
        std::vector<char> name(kNameBytes), line(kNameBytes);
        ListingCap cap;
        int result = IPWORKS_OK;
        for (;;) {
            LIBSSH2_SFTP_ATTRIBUTES attributes{};
            int failure = 0;
            const int length = session_.RetryInt(
                [&] {
                    return libssh2_sftp_readdir_ex(folder, name.data(), name.size(), line.data(), line.size(),
                                                   &attributes);
                },
                failure);
            if (length == LIBSSH2_ERROR_BUFFER_TOO_SMALL && name.size() < kMaxNameBytes) {
                name.resize(name.size() * 4);
                line.resize(line.size() * 4);
                continue;
            }
            if (length == 0)
                break;
            if (length < 0) {
                result = Failed(failure, "Listing " + remotePath_);
                break;
            }
            cap.AddEntry();
            cap.AddBytes(size_t(length));
            if (cap.Exceeded()) {
                result = Fail(IPWORKS_SFTP_ERR_LISTING_TOO_LONG, kListingTooLong);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                result = Fail(IPWORKS_ERR_TIMEOUT, "The listing took longer than the time-out");
                break;
            }
            if (ReportEntry(name.data(), length, line.data(), attributes) != 0 || SinkFailed())
                break;
        }
        const int closed = CloseRemote(folder);
        return result != IPWORKS_OK ? result : closed;
    }

    int ReportEntry(const char* name, int length, const char* line, const LIBSSH2_SFTP_ATTRIBUTES& attributes)
    {
        const bool hasSize = attributes.flags & LIBSSH2_SFTP_ATTR_SIZE;
        const bool hasTime = attributes.flags & LIBSSH2_SFTP_ATTR_ACMODTIME;
        const bool hasMode = attributes.flags & LIBSSH2_SFTP_ATTR_PERMISSIONS;
        const std::string time = hasTime ? FormatLocalTime(timeFormat_, time_t(attributes.mtime)) : std::string();
        IPWorksSFTPDirListEvent event{line,
                                      name,
                                      length,
                                      hasMode && LIBSSH2_SFTP_S_ISDIR(attributes.permissions),
                                      hasSize ? int64_t(attributes.filesize) : 0,
                                      time.c_str()};
        return Fire(IPWORKS_SFTP_EVENT_DIR_LIST, &event);
    }

    void FireTransfer(int direction, int64_t done, int64_t start, int64_t total)
    {
        const int percent = total > 0 ? int((start + done) * 100 / total) : 100;
        IPWorksSFTPTransferEvent event{direction, done, percent};
        Fire(IPWORKS_SFTP_EVENT_TRANSFER, &event);
    }

    // Stops a transfer between chunks when asked to.
    int Interrupted() { return interrupt_.load() ? Fail(IPWORKS_ERR_INTERRUPTED, "Interrupted") : IPWORKS_OK; }

    int Download()
    {
        const std::string remote = Text(IPWORKS_SFTP_PROP_REMOTE_FILE);
        const std::string local = Text(IPWORKS_SFTP_PROP_LOCAL_FILE);
        if (remote.empty() || local.empty())
            return Fail(IPWORKS_SFTP_ERR_NO_FILE_SET, "The local and the remote file must be set");
        const bool overwrite = Number(IPWORKS_SFTP_PROP_OVERWRITE) != 0;
        struct stat existing;
        if (!overwrite && lstat(local.c_str(), &existing) == 0)
            return Fail(IPWORKS_SFTP_ERR_LOCAL_EXISTS, "The local file exists");
        if (NeedSession() != 0)
            return LastErrorCode();
        const std::string path = Resolve(remote);
        const uint64_t mark = session_.MemoryMark();
        LIBSSH2_SFTP_HANDLE* handle = OpenRemote(path, LIBSSH2_FXF_READ, 0, LIBSSH2_SFTP_OPENFILE);
        if (!handle)
            return LastErrorCode();
        int64_t stated = kSizeNotStated;
        recovered_ = false;
        int result = StatedSizeOf(handle, path, stated);
        if (result == IPWORKS_OK)
            result = ReceiveInto(handle, local, overwrite, stated);
        const int closed = CloseRemote(handle);
        // The reply libssh2 let go of in a recovery is freed once the handle is closed, when
        // libssh2 holds no reply of this download any more.
        if (recovered_ && closed == IPWORKS_OK && session_.IsOpen())
            session_.FreeLostReadReplies(mark);
        return result != IPWORKS_OK ? result : closed;
    }

    // The size the server states for the file as it is opened: FSTAT of the open file, else STAT of
    // its path (what a listing shows); kSizeNotStated when neither states one. A step that ended
    // the session fails.
    int StatedSizeOf(LIBSSH2_SFTP_HANDLE* handle, const std::string& path, int64_t& stated)
    {
        LIBSSH2_SFTP_ATTRIBUTES attributes{};
        int failure = 0;
        if (session_.RetryInt([&] { return libssh2_sftp_fstat_ex(handle, &attributes, 0); }, failure) != 0)
            attributes.flags = 0;
        if (failure == 0 && !(attributes.flags & LIBSSH2_SFTP_ATTR_SIZE) &&
            session_.RetryInt(
                [&] {
                    return libssh2_sftp_stat_ex(Sftp(), path.data(), unsigned(path.size()), LIBSSH2_SFTP_STAT,
                                                &attributes);
                },
                failure) != 0)
            attributes.flags = 0;
        if (failure != 0)
            return Failed(failure, "Asking the size of " + path);
        stated = (attributes.flags & LIBSSH2_SFTP_ATTR_SIZE) ? int64_t(attributes.filesize) : kSizeNotStated;
        return IPWORKS_OK;
    }

    // A server may answer a read with fewer bytes than asked (1,000 a reply, say), which libssh2
    // 1.10 cannot follow while it has several requests in flight: it refuses the reply to the next
    // request as coming at an unexpected offset, or takes the end of the file that the reply to a
    // later one reports as the end of its read. So a download begins with one request in flight
    // and reads ahead only once a whole request came back whole; an end seen while reading ahead
    // is confirmed one request at a time. A server seen answering short while reads went ahead is
    // read one request at a time for the rest of the session.
    int ReceiveInto(LIBSSH2_SFTP_HANDLE* handle, const std::string& local, bool overwrite, int64_t stated)
    {
        int failure = 0;
        LocalDownload staged;
        if (int error = staged.Open(local, overwrite))
            return Fail(LocalDownloadResult(error, IPWORKS_SFTP_ERR_LOCAL_EXISTS), "Could not open the local file");
        std::vector<char> buffer(kChunk);
        size_t readSize = kOneReadBytes;
        bool sawShortRead = shortReplies_;
        int64_t done = 0;
        for (;;) {
            if (Interrupted() != 0)
                return LastErrorCode();
            if (readSize == kOneReadBytes && !sawShortRead && done >= kOneRequestBytes)
                readSize = buffer.size();
            ssize_t got =
                session_.RetryInt([&] { return int(libssh2_sftp_read(handle, buffer.data(), readSize)); }, failure);
            if (got < 0 && failure == 0 && session_.LastErrorSays(kReadAtUnexpectedOffset) &&
                readSize > kOneReadBytes) {
                got = RecoverFromShortReply(handle, done);
                readSize = kOneReadBytes;
                sawShortRead = shortReplies_ = recovered_ = true;
                if (got == 0)
                    continue;  // the refused reply was the first of this read: nothing came yet
            }
            if (got == 0 && readSize > kOneReadBytes && (stated < 0 || done < stated)) {
                libssh2_sftp_seek64(handle, libssh2_uint64_t(done));
                readSize = kOneReadBytes;
                sawShortRead = true;
                continue;
            }
            if (got == 0)
                break;
            if (got < 0)
                return Failed(failure, "Reading the remote file");
            if (size_t(got) < readSize)
                sawShortRead = true;
            done += got;
            if (stated >= 0 && done > stated)
                break;  // more than was stated: the check below fails it without reading on
            if (staged.Write(buffer.data(), size_t(got)) != 0)
                return Fail(IPWORKS_ERR_LOCAL_FILE, "Could not write the local file");
            FireTransfer(1, done, 0, stated);
            if (SinkFailed())
                return IPWORKS_ERR_INTERRUPTED;
        }
        std::string why;
        const int wrongSize = CheckReceivedSize(stated, done, why);
        if (wrongSize != 0)
            return Fail(wrongSize, why);
        const int placed = LocalDownloadResult(staged.Commit(overwrite), IPWORKS_SFTP_ERR_LOCAL_EXISTS);
        if (placed != 0)
            return Fail(placed, LocalDownloadText(placed, staged));
        return IPWORKS_OK;
    }

    // After a reply at an unexpected offset, the bytes libssh2 put in the buffer before it are good,
    // and the handle's offset counts them; seeking there drops the requests ahead, and reading on
    // with one request in flight at a time leaves no reply at an unexpected offset. Gives the good
    // bytes in the buffer.
    static ssize_t RecoverFromShortReply(LIBSSH2_SFTP_HANDLE* handle, int64_t done)
    {
        const libssh2_uint64_t reached = libssh2_sftp_tell64(handle);
        libssh2_sftp_seek64(handle, reached);
        return ssize_t(int64_t(reached) - done);
    }

    int Upload()
    {
        const std::string remote = Text(IPWORKS_SFTP_PROP_REMOTE_FILE);
        const std::string local = Text(IPWORKS_SFTP_PROP_LOCAL_FILE);
        if (remote.empty() || local.empty())
            return Fail(IPWORKS_SFTP_ERR_NO_FILE_SET, "The local and the remote file must be set");
        const int64_t start = Number(IPWORKS_SFTP_PROP_START_BYTE);
        const int fd = open(local.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status;
        if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            if (fd >= 0)
                PosixIO::CloseDescriptor(fd);
            return Fail(IPWORKS_ERR_LOCAL_FILE, "Could not open the local file");
        }
        int result = IPWORKS_OK;
        if (start < 0 || start > status.st_size)
            result = Fail(IPWORKS_ERR_INVALID_VALUE, "The start byte lies outside the local file");
        else if (NeedSession() == 0)
            result = SendFrom(fd, Resolve(remote), start, status.st_size);
        else
            result = LastErrorCode();
        PosixIO::CloseDescriptor(fd);
        return result;
    }

    // A resumed upload continues a file that is there: it is not made, and it must be able to
    // become the local file before any byte moves. The upload is done only when the server states
    // the open file holds the local file's size.
    int SendFrom(int fd, const std::string& path, int64_t start, int64_t total)
    {
        const unsigned long flags = LIBSSH2_FXF_WRITE | (start == 0 ? LIBSSH2_FXF_CREAT | LIBSSH2_FXF_TRUNC : 0);
        LIBSSH2_SFTP_HANDLE* handle = OpenRemote(path, flags, kNewFileMode, LIBSSH2_SFTP_OPENFILE);
        if (!handle)
            return LastErrorCode();
        int result = IPWORKS_OK;
        if (start > 0)
            result = CheckSizeOf(handle, path, [&](int64_t remote, std::string& why) {
                return CheckResumedUploadTarget(remote, start, total, why);
            });
        if (result == IPWORKS_OK)
            result = WriteFrom(fd, handle, start, total);
        if (result == IPWORKS_OK)
            result = CheckSizeOf(handle, path,
                                 [&](int64_t kept, std::string& why) { return CheckKeptSize(kept, total, why); });
        const int closed = CloseRemote(handle);
        return result != IPWORKS_OK ? result : closed;
    }

    // Asks the size the server states for the open file and applies `check` to it.
    template <class Check>
    int CheckSizeOf(LIBSSH2_SFTP_HANDLE* handle, const std::string& path, Check check)
    {
        int64_t stated = kSizeNotStated;
        int result = StatedSizeOf(handle, path, stated);
        std::string why;
        if (result == IPWORKS_OK && (result = check(stated, why)) != IPWORKS_OK)
            Fail(result, why);
        return result;
    }

    int WriteFrom(int fd, LIBSSH2_SFTP_HANDLE* handle, int64_t start, int64_t total)
    {
        libssh2_sftp_seek64(handle, libssh2_uint64_t(start));
        std::vector<char> buffer(kChunk);
        int64_t done = 0;
        int result = IPWORKS_OK;
        while (result == IPWORKS_OK && start + done < total) {
            if ((result = Interrupted()) != 0)
                break;
            size_t read = 0;
            const size_t want = size_t(std::min<int64_t>(int64_t(kChunk), total - start - done));
            if (PosixIO::ReadFullyAt(fd, buffer.data(), want, off_t(start + done), read) != 0 || read == 0) {
                result = Fail(IPWORKS_ERR_LOCAL_FILE, "Could not read the local file");
                break;
            }
            result = SendChunk(handle, buffer.data(), read);
            if (result != IPWORKS_OK)
                break;
            done += int64_t(read);
            FireTransfer(0, done, start, total);
            if (SinkFailed())
                result = IPWORKS_ERR_INTERRUPTED;
        }
        return result;
    }

    int SendChunk(LIBSSH2_SFTP_HANDLE* handle, const char* data, size_t length)
    {
        while (length > 0) {
            int failure = 0;
            const ssize_t sent =
                session_.RetryInt([&] { return int(libssh2_sftp_write(handle, data, length)); }, failure);
            if (sent <= 0)
                return Failed(failure, "Writing the remote file");
            data += sent;
            length -= size_t(sent);
        }
        return IPWORKS_OK;
    }

    std::atomic<bool> interrupt_{false};
    SFTPSession session_;
    std::map<int, PropertyValue> values_;
    PropertyValue returned_;
    std::string remotePath_;
    std::string timeFormat_ = kDefaultTimeFormat;
    LIBSSH2_SFTP_ATTRIBUTES item_{};
    bool itemExists_ = false;
    bool itemLooked_ = false;
    bool shortReplies_ = false;  // the session's server answered a read short while reads went ahead
    bool recovered_ = false;     // the running download recovered from a reply at an unexpected offset
};

}  // namespace

std::unique_ptr<Component> CreateSFTPComponent(IPWorksEventSink sink, void* context)
{
    return std::make_unique<SFTPComponent>(sink, context);
}

}  // namespace ipworks
