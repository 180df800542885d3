// Implements the FTP component over plain sockets: logon, the working folder, folder and file
// commands, listings, downloads and uploads in passive (EPSV, PASV) and active (EPRT, PORT) mode with
// REST offsets, every protocol line reported through the trail event, every read bounded, and an
// interrupt from another thread that ends the running method at once.
#include "compat/ipworks/IPWorksComponent.h"
#include "compat/ipworks/IPWorksFTP.h"
#include "compat/ipworks/internal/FTPListingLine.h"
#include "compat/ipworks/internal/FTPReplies.h"
#include "compat/ipworks/internal/FTPSockets.h"
#include "compat/ipworks/internal/IPWorksProperties.h"
#include "compat/ipworks/internal/IPWorksResults.h"
#include "compat/ipworks/internal/ListingCap.h"
#include "compat/ipworks/internal/LocalDownload.h"
#include "compat/ipworks/internal/RemoteNames.h"
#include "compat/ipworks/internal/StatedSize.h"
#include "compat/posix/PosixIO.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ipworks {

namespace {

constexpr int kDefaultPort = 21;
constexpr int kDefaultTimeout = 60;
constexpr int kDrainSeconds = 2;              // waiting for the reply that ends an aborted transfer
constexpr size_t kMaxReplyLine = 8192;        // one line of a control reply
constexpr size_t kMaxReplyBytes = 64 * 1024;  // a whole multi-line reply
constexpr size_t kMaxListingLine = 16 * 1024;
constexpr size_t kDefaultBufferBytes = 256 * 1024;
constexpr size_t kMinBufferBytes = 4 * 1024;
constexpr size_t kMaxBufferBytes = 16 * 1024 * 1024;
constexpr const char* kMask = "********";

enum Direction { kFromClient = 0, kFromServer = 1 };

struct Reply {
    int code = 0;
    std::string last;  // the final line
    bool Positive() const { return code >= 100 && code < 400; }
};

// Properties a setter only stores.
constexpr int kStoredProperties[] = {
    IPWORKS_FTP_PROP_FIREWALL_TYPE, IPWORKS_FTP_PROP_FIREWALL_HOST, IPWORKS_FTP_PROP_FIREWALL_PASSWORD,
    IPWORKS_FTP_PROP_FIREWALL_PORT, IPWORKS_FTP_PROP_FIREWALL_USER, IPWORKS_FTP_PROP_LOCAL_FILE,
    IPWORKS_FTP_PROP_OVERWRITE,     IPWORKS_FTP_PROP_PASSIVE,       IPWORKS_FTP_PROP_PASSWORD,
    IPWORKS_FTP_PROP_REMOTE_FILE,   IPWORKS_FTP_PROP_REMOTE_HOST,   IPWORKS_FTP_PROP_REMOTE_PORT,
    IPWORKS_FTP_PROP_TIMEOUT,       IPWORKS_FTP_PROP_USER,
};

// Stored texts that later go to the server inside a command.
constexpr int kSentLaterProperties[] = {IPWORKS_FTP_PROP_REMOTE_FILE, IPWORKS_FTP_PROP_USER, IPWORKS_FTP_PROP_PASSWORD};

// Methods whose parameter goes to the server inside a command.
constexpr int kMethodsSendingTheirName[] = {IPWORKS_FTP_METHOD_DELETE_FILE, IPWORKS_FTP_METHOD_MAKE_FOLDER,
                                            IPWORKS_FTP_METHOD_REMOVE_FOLDER, IPWORKS_FTP_METHOD_RENAME};

template <size_t N>
bool IsOneOf(const int (&numbers)[N], int number)
{
    return std::find(std::begin(numbers), std::end(numbers), number) != std::end(numbers);
}

constexpr const char* kNotWhole = "A name or argument for the server holds a line end or NUL";

bool IsStored(int property)
{
    return IsOneOf(kStoredProperties, property);
}

class FTPComponent final : public StoredPropertiesComponent {
public:
    FTPComponent(IPWorksEventSink sink, void* context) : StoredPropertiesComponent(Kind::FTP, sink, context)
    {
        SetNumber(IPWORKS_FTP_PROP_PASSIVE, 1);
        SetNumber(IPWORKS_FTP_PROP_REMOTE_PORT, kDefaultPort);
        SetNumber(IPWORKS_FTP_PROP_TIMEOUT, kDefaultTimeout);
        SetNumber(IPWORKS_FTP_PROP_TRANSFER_MODE, 2);
    }

    ~FTPComponent() override { sockets_.CloseAll(); }

    bool IsReadOnly(int property) const override { return property == IPWORKS_FTP_PROP_FILE_SIZE; }

    // A kept setting is stored; the others act on the connection at once. A text that a command
    // will carry is refused whole when it would not go whole.
    int SetProperty(int property, int, const PropertyValue& held) override
    {
        if (IsOneOf(kSentLaterProperties, property) && !IsWholeRemoteName(held.bytes))
            return Fail(IPWORKS_ERR_INVALID_ARGUMENT, kNotWhole);
        if (IsStored(property)) {
            properties_[property] = held;
            return 0;
        }
        const RunningScope running = Run();
        switch (property) {
        case IPWORKS_FTP_PROP_COMMAND:
            return SendRawCommand(held.bytes);
        case IPWORKS_FTP_PROP_CONNECTED:
            if (held.number == 0)
                Drop();
            return held.number == 0 || connected_ ? 0 : Fail(IPWORKS_ERR_INVALID_VALUE, "Use the logon method");
        case IPWORKS_FTP_PROP_REMOTE_PATH:
            return ChangeFolder(held.bytes);
        case IPWORKS_FTP_PROP_START_BYTE:
            if (!held.bytes.empty() && !IsDecimal(held.bytes))
                return Fail(IPWORKS_ERR_INVALID_VALUE, "The start byte is no decimal number");
            properties_[property] = held;
            return 0;
        case IPWORKS_FTP_PROP_TRANSFER_MODE:
            if (held.number != 1 && held.number != 2)
                return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown transfer mode");
            properties_[property] = held;
            return connected_ ? SendType() : 0;
        default:
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown property");
        }
    }

    // The connection's state; the remote folder is asked of the server while connected and idle.
    bool ReadStateProperty(int property, int, PropertyValue& out) override
    {
        switch (property) {
        case IPWORKS_FTP_PROP_CONNECTED:
            NoticeClosedControl();
            out.number = connected_ ? 1 : 0;
            return true;
        case IPWORKS_FTP_PROP_REMOTE_PATH:
            if (!connected_ || IsRunning())
                return false;
            ClearError();
            out.bytes = WorkingFolder();
            return true;
        case IPWORKS_FTP_PROP_FILE_SIZE:
            out.number = IsRunning() ? -1 : RemoteFileSize();
            return true;
        default:
            return false;
        }
    }

    int Do(int method, int paramCount, void* params[], int paramLengths[]) override
    {
        if (method == IPWORKS_FTP_METHOD_INTERRUPT) {
            sockets_.Interrupt();
            return 0;
        }
        if (IsRunning())
            return FailBusy();
        // A parameter handed with its length keeps every byte, so that a NUL in it is seen.
        const std::string first = TextParameter(0, paramCount, params, paramLengths);
        if (IsOneOf(kMethodsSendingTheirName, method) && !IsWholeRemoteName(first))
            return Fail(IPWORKS_ERR_INVALID_ARGUMENT, kNotWhole);
        const RunningScope running = Run();
        switch (method) {
        case IPWORKS_FTP_METHOD_CONFIG:
            return Configure(first);
        case IPWORKS_FTP_METHOD_LOGON:
            return Logon();
        case IPWORKS_FTP_METHOD_LOGOFF:
            return Logoff();
        case IPWORKS_FTP_METHOD_DELETE_FILE:
            return SimpleCommand("DELE", first);
        case IPWORKS_FTP_METHOD_MAKE_FOLDER:
            return SimpleCommand("MKD", first);
        case IPWORKS_FTP_METHOD_REMOVE_FOLDER:
            return SimpleCommand("RMD", first);
        case IPWORKS_FTP_METHOD_RENAME:
            return Rename(first);
        case IPWORKS_FTP_METHOD_LIST_DETAILS:
            return List("LIST", true);
        case IPWORKS_FTP_METHOD_LIST_NAMES:
            return List("NLST", false);
        case IPWORKS_FTP_METHOD_DOWNLOAD:
            return Download();
        case IPWORKS_FTP_METHOD_UPLOAD:
            return Upload();
        default:
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown method");
        }
    }

    bool IsInterrupt(int method) const override { return method == IPWORKS_FTP_METHOD_INTERRUPT; }

private:
    // Marks a method or a property call as running, and starts it on a control connection the
    // server has not closed, with no interrupt pending and, unless a shared deadline is held, with
    // its own deadline: the time-out bounds the whole call.
    RunningScope Run()
    {
        NoticeClosedControl();
        sockets_.ClearInterrupt();
        if (!shareDeadline_)
            callDeadline_ = Deadline::After(Timeout());
        return RunningScope(*this);
    }

    // --- properties --------------------------------------------------------------------------

    int Timeout()
    {
        return static_cast<int>(
            std::max<int64_t>(0, std::min<int64_t>(Number(IPWORKS_FTP_PROP_TIMEOUT), INT_MAX / 1000)));
    }

    int Configure(const std::string& setting)
    {
        size_t equals = setting.find('=');
        std::string name = setting.substr(0, equals);
        std::string value = equals == std::string::npos ? std::string() : setting.substr(equals + 1);
        if (strcasecmp(name.c_str(), "InBufferSize") == 0 || strcasecmp(name.c_str(), "OutBufferSize") == 0) {
            if (!IsDecimal(value))
                return Fail(IPWORKS_ERR_INVALID_VALUE, "The buffer size is no number");
            size_t size = std::min<size_t>(std::max<size_t>(std::stoull(value), kMinBufferBytes), kMaxBufferBytes);
            (strcasecmp(name.c_str(), "InBufferSize") == 0 ? inBuffer_ : outBuffer_) = size;
            return 0;
        }
        if (strcasecmp(name.c_str(), "CalculatePercentDone") == 0) {
            calculatePercent_ = strcasecmp(value.c_str(), "true") == 0 || value == "1";
            return 0;
        }
        if (strcasecmp(name.c_str(), "UseWindowsMessages") == 0)
            return 0;
        // While on, the calls share one deadline that starts now, so that a caller's step of
        // several calls (a logon with its settings, a listing) is bounded by one time-out.
        if (strcasecmp(name.c_str(), "ShareDeadline") == 0) {
            shareDeadline_ = strcasecmp(value.c_str(), "true") == 0 || value == "1";
            callDeadline_ = Deadline::After(Timeout());
            return 0;
        }
        return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown configuration setting");
    }

    // --- the protocol trail and replies ------------------------------------------------------

    // The password never reaches the trail: not in the command that sends it, nor in any line that
    // happens to repeat it.
    std::string Masked(const std::string& line)
    {
        if (strncasecmp(line.c_str(), "PASS", 4) == 0)
            return "PASS " + std::string(kMask);
        std::string masked = line;
        const std::string password = Text(IPWORKS_FTP_PROP_PASSWORD);
        if (password.size() >= 3)
            for (size_t at = masked.find(password); at != std::string::npos; at = masked.find(password, at))
                masked.replace(at, password.size(), kMask);
        return masked;
    }

    void Trail(int direction, const std::string& line)
    {
        std::string shown = Masked(line);
        IPWorksFTPPITrailEvent event{direction, shown.c_str()};
        Fire(IPWORKS_FTP_EVENT_PI_TRAIL, &event);
    }

    // Every command line goes out here; one that a line end or NUL would split or cut is refused
    // whole, and the dialogue stays where it was.
    int SendCommand(const std::string& command)
    {
        if (!IsWholeRemoteName(command))
            return Fail(IPWORKS_ERR_INVALID_ARGUMENT, kNotWhole);
        if (!sockets_.HasControl())
            return Fail(IPWORKS_FTP_ERR_NOT_CONNECTED, "Not connected");
        // Every reply answers the command before it: one already waiting would be taken as this
        // command's answer, and every later answer would belong to the command before.
        if (!pending_.empty() || sockets_.ControlHasBytes())
            return Lost(IPWORKS_FTP_ERR_COMMUNICATION, "The server sent a reply nobody asked for");
        Trail(kFromClient, command);
        int result = sockets_.SendControl(command + "\r\n", callDeadline_);
        return result == 0 ? 0 : Lost(result);
    }

    // Reads one line of the control connection into `line`; 0 or a result code.
    int ReadControlLine(std::string& line, const Deadline& deadline)
    {
        line.clear();
        for (;;) {
            size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                line = WithoutLineEnd(pending_.substr(0, end));
                pending_.erase(0, end + 1);
                return 0;
            }
            if (pending_.size() > kMaxReplyLine)
                return IPWORKS_FTP_ERR_COMMUNICATION;
            char chunk[4096];
            long n = sockets_.ReceiveControl(chunk, sizeof(chunk), deadline);
            if (n < 0)
                return static_cast<int>(-n);
            if (n == 0)
                return IPWORKS_ERR_CONNECTION_DROPPED;
            pending_.append(chunk, static_cast<size_t>(n));
        }
    }

    // Reads a whole reply, multi-line ones included, by the deadline; 0 or a result code (the
    // connection is then dropped, since the dialogue lost its place).
    int ReadReply(Reply& reply, const Deadline& deadline)
    {
        std::string line;
        size_t total = 0;
        int result = ReadControlLine(line, deadline);
        if (result == 0) {
            Trail(kFromServer, line);
            reply.code = FtpReplyCodeOf(line);
            if (reply.code == 0)
                result = IPWORKS_FTP_ERR_COMMUNICATION;
        }
        bool multiLine = result == 0 && line.size() > 3 && line[3] == '-';
        const std::string end = line.substr(0, 3) + " ";
        while (result == 0 && multiLine) {
            total += line.size();
            if (total > kMaxReplyBytes) {
                result = IPWORKS_FTP_ERR_COMMUNICATION;
                break;
            }
            result = ReadControlLine(line, deadline);
            if (result == 0)
                Trail(kFromServer, line);
            multiLine = line.compare(0, 4, end) != 0;
        }
        if (result != 0)
            return Lost(result);
        reply.last = line;
        return 0;
    }

    // Reads replies until a final one (200 and above): preliminary replies are passed over, and the
    // one deadline bounds the whole wait, so a server that keeps saying "wait" cannot prolong it.
    int ReadFinalReply(Reply& reply, const Deadline& deadline)
    {
        int result = 0;
        do {
            result = ReadReply(reply, deadline);
        } while (result == 0 && reply.code < 200);
        return result;
    }

    // The connection is unusable after a failure of the control dialogue.
    int Lost(int result, const char* why = "The server's reply is no FTP reply")
    {
        int code = sockets_.IsInterrupted() ? IPWORKS_ERR_INTERRUPTED : result;
        Drop();
        return Fail(code, code == IPWORKS_FTP_ERR_COMMUNICATION ? why : TextOfResult(code));
    }

    int ServerError(const Reply& reply)
    {
        return Fail(IPWORKS_FTP_ERR_SERVER_REPLY, "FTP protocol error: " + reply.last);
    }

    // Sends a command and reads its reply; a reply of 400 or above fails.
    int Command(const std::string& command, Reply& reply)
    {
        int result = SendCommand(command);
        if (result == 0)
            result = ReadFinalReply(reply, callDeadline_);
        if (result == 0 && !reply.Positive())
            return ServerError(reply);
        return result;
    }

    int Command(const std::string& command)
    {
        Reply reply;
        return Command(command, reply);
    }

    int RequireConnection()
    {
        return connected_ && sockets_.HasControl() ? 0 : Fail(IPWORKS_FTP_ERR_NOT_CONNECTED, "Not connected");
    }

    // A control connection the server closed while nothing ran is no connection any more.
    void NoticeClosedControl()
    {
        if (connected_ && !IsRunning() && sockets_.ControlClosedByPeer())
            Drop();
    }

    void Drop()
    {
        sockets_.CloseAll();
        pending_.clear();
        connected_ = false;
    }

    // --- logon and commands ------------------------------------------------------------------

    int Logon()
    {
        if (connected_)
            return Fail(IPWORKS_FTP_ERR_ALREADY_CONNECTED, "Already connected");
        if (Number(IPWORKS_FTP_PROP_FIREWALL_TYPE) != 0)
            return Fail(IPWORKS_FTP_ERR_FIREWALL, "Firewall kinds other than none are not supported");
        const std::string host = Text(IPWORKS_FTP_PROP_REMOTE_HOST);
        if (host.empty())
            return Fail(102, "No remote host");
        Drop();
        int result = sockets_.Connect(host, static_cast<int>(Number(IPWORKS_FTP_PROP_REMOTE_PORT)), Timeout());
        if (result != 0)
            return Fail(result, TextOfResult(result));
        Reply reply;
        result = ReadFinalReply(reply, callDeadline_);
        if (result == 0 && reply.code != 220)
            result = ServerError(reply);
        if (result == 0)
            result = LogIn();
        if (result != 0) {
            Drop();
            return result;
        }
        connected_ = true;
        typeSent_ = 0;
        const std::string folder = Text(IPWORKS_FTP_PROP_REMOTE_PATH);
        return folder.empty() ? 0 : Command("CWD " + folder);
    }

    int LogIn()
    {
        const std::string user = Text(IPWORKS_FTP_PROP_USER);
        Reply reply;
        int result = Command("USER " + (user.empty() ? std::string("anonymous") : user), reply);
        if (result != 0 || reply.code == 230)
            return result;
        if (reply.code != 331)
            return ServerError(reply);
        result = Command("PASS " + Text(IPWORKS_FTP_PROP_PASSWORD), reply);
        if (result == 0 && reply.code != 230 && reply.code != 202)
            return ServerError(reply);
        return result;
    }

    int Logoff()
    {
        if (sockets_.HasControl()) {
            Reply reply;
            if (SendCommand("QUIT") == 0)
                ReadReply(reply, Deadline::After(std::min(Timeout() > 0 ? Timeout() : kDrainSeconds, kDrainSeconds)));
        }
        Drop();
        ClearError();
        return 0;
    }

    int SendRawCommand(const std::string& command)
    {
        int result = RequireConnection();
        return result != 0 ? result : Command(command);
    }

    int SimpleCommand(const char* verb, const std::string& argument)
    {
        int result = RequireConnection();
        if (result == 0 && argument.empty())
            result = Fail(IPWORKS_FTP_ERR_NO_REMOTE_FILE, "No name given");
        return result != 0 ? result : Command(std::string(verb) + " " + argument);
    }

    int Rename(const std::string& newName)
    {
        int result = RequireConnection();
        const std::string from = Text(IPWORKS_FTP_PROP_REMOTE_FILE);
        if (result == 0 && (from.empty() || newName.empty()))
            result = Fail(IPWORKS_FTP_ERR_NO_REMOTE_FILE, "No remote file or new name");
        Reply reply;
        if (result == 0)
            result = Command("RNFR " + from, reply);
        if (result == 0 && reply.code != 350)
            result = ServerError(reply);
        return result != 0 ? result : Command("RNTO " + newName);
    }

    int ChangeFolder(const std::string& folder)
    {
        properties_[IPWORKS_FTP_PROP_REMOTE_PATH].bytes = folder;
        if (!connected_ || folder.empty())
            return 0;
        return Command("CWD " + folder);
    }

    // The folder PWD names; a PWD that fails or names none records its failure and gives the
    // folder last set.
    std::string WorkingFolder()
    {
        const RunningScope running = Run();
        Reply reply;
        if (Command("PWD", reply) != 0)
            return Text(IPWORKS_FTP_PROP_REMOTE_PATH);
        const std::string folder = reply.code == 257 ? FtpQuotedFolderOf(reply.last) : std::string();
        if (folder.empty())
            Fail(IPWORKS_FTP_ERR_COMMUNICATION, "PWD named no folder: " + reply.last);
        // A folder name is taken whole or not at all.
        else if (folder.find('\0') != std::string::npos)
            Fail(IPWORKS_FTP_ERR_COMMUNICATION, "PWD named a folder holding a NUL character");
        return LastErrorCode() != 0 ? Text(IPWORKS_FTP_PROP_REMOTE_PATH) : folder;
    }

    int64_t RemoteFileSize()
    {
        if (RequireConnection() != 0)
            return -1;
        const RunningScope running = Run();
        const std::string remote = Text(IPWORKS_FTP_PROP_REMOTE_FILE);
        int64_t size = kSizeNotStated;
        return remote.empty() || AskSize(remote, size) != 0 ? kSizeNotStated : size;
    }

    // Asks the server for a file's size: 0 with the size, or kSizeNotStated when the server
    // states none; a failed dialogue gives its result. A 213 whose size cannot be read is no
    // statement of none: what it would have checked is left unchecked, so it fails.
    int AskSize(const std::string& remote, int64_t& size)
    {
        size = kSizeNotStated;
        Reply reply;
        int result = SendCommand("SIZE " + remote);
        if (result == 0)
            result = ReadFinalReply(reply, callDeadline_);
        if (result != 0)
            return result;
        const int64_t stated = FtpSizeOfReply(reply.last);
        if (stated == kFtpSizeUnreadable)
            return Fail(IPWORKS_ERR_TRANSFER, "The server's SIZE reply states no readable size: " + reply.last);
        size = stated;
        return 0;
    }

    int SendType()
    {
        int mode = static_cast<int>(Number(IPWORKS_FTP_PROP_TRANSFER_MODE));
        if (typeSent_ == mode)
            return 0;
        int result = Command(mode == 1 ? "TYPE A" : "TYPE I");
        typeSent_ = result == 0 ? mode : 0;
        return result;
    }

    // --- data connections --------------------------------------------------------------------

    // Passive: the data connection always goes to the control connection's server, whatever
    // address a PASV reply names. Active: only that server may connect back.
    int PrepareData()
    {
        if (Number(IPWORKS_FTP_PROP_PASSIVE) == 0)
            return PrepareActiveData();
        Reply reply;
        int result = 0;
        SocketAddress address = sockets_.ControlPeer();
        if (!epsvRefused_) {
            result = SendCommand("EPSV");
            if (result == 0)
                result = ReadFinalReply(reply, callDeadline_);
            if (result != 0)
                return result;
            if (reply.code == 229) {
                size_t open = reply.last.find("(|||");
                size_t close = open == std::string::npos ? open : reply.last.find('|', open + 4);
                std::string port = close == std::string::npos ? "" : reply.last.substr(open + 4, close - open - 4);
                if (!IsDecimal(port) || std::stoi(port) <= 0 || std::stoi(port) > 65535)
                    return Fail(IPWORKS_FTP_ERR_COMMUNICATION, "Malformed EPSV reply: " + reply.last);
                address.SetPort(std::stoi(port));
                return OpenData(address);
            }
            epsvRefused_ = true;
        }
        if (address.Family() != AF_INET)
            return ServerError(reply);
        result = Command("PASV", reply);
        if (result != 0)
            return result;
        size_t open = reply.last.find('(');
        size_t close = reply.last.find(')', open == std::string::npos ? 0 : open);
        if (open == std::string::npos || close == std::string::npos)
            return Fail(IPWORKS_FTP_ERR_COMMUNICATION, "Malformed PASV reply: " + reply.last);
        std::vector<int> numbers;
        std::string inside = reply.last.substr(open + 1, close - open - 1) + ",";
        for (size_t at = 0, comma; (comma = inside.find(',', at)) != std::string::npos; at = comma + 1) {
            std::string piece = inside.substr(at, comma - at);
            numbers.push_back(IsDecimal(piece) && piece.size() <= 3 ? std::stoi(piece) : -1);
        }
        if (numbers.size() != 6 || numbers[4] < 0 || numbers[4] > 255 || numbers[5] < 0 || numbers[5] > 255)
            return Fail(IPWORKS_FTP_ERR_COMMUNICATION, "Malformed PASV reply: " + reply.last);
        address.SetPort(numbers[4] * 256 + numbers[5]);
        return OpenData(address);
    }

    int OpenData(const SocketAddress& address)
    {
        int result = sockets_.OpenPassiveData(address, Timeout());
        if (result == 0)
            return 0;
        sockets_.CloseData();
        return Fail(sockets_.IsInterrupted() ? int(IPWORKS_ERR_INTERRUPTED) : int(IPWORKS_FTP_ERR_DATA_CONNECTION),
                    std::string("Cannot open the data connection: ") + TextOfResult(result));
    }

    int PrepareActiveData()
    {
        SocketAddress listening;
        int result = sockets_.ListenForData(listening);
        if (result != 0)
            return Fail(IPWORKS_FTP_ERR_DATA_CONNECTION, TextOfResult(result));
        const std::string host = listening.Text();
        const std::string port = std::to_string(listening.Port());
        if (listening.Family() == AF_INET6)
            return Command("EPRT |2|" + host + "|" + port + "|");
        std::string dotted = host;
        std::replace(dotted.begin(), dotted.end(), '.', ',');
        return Command("PORT " + dotted + "," + std::to_string(listening.Port() / 256) + "," +
                       std::to_string(listening.Port() % 256));
    }

    // After the command that uses the data connection: its preliminary reply by the deadline, then
    // (active) the server's connection.
    int StartData(const std::string& command, const Deadline& deadline)
    {
        Reply reply;
        int result = SendCommand(command);
        do {
            if (result == 0)
                result = ReadReply(reply, deadline);
        } while (result == 0 && reply.code == 120);  // "wait" only delays the reply that counts
        if (result != 0)
            return result;
        announcedSize_ = FtpBytesOfPreliminaryReply(reply.last);
        if (reply.code != 125 && reply.code != 150) {
            sockets_.CloseData();
            return reply.Positive() ? Fail(IPWORKS_FTP_ERR_COMMUNICATION, "Unexpected reply: " + reply.last)
                                    : ServerError(reply);
        }
        if (Number(IPWORKS_FTP_PROP_PASSIVE) != 0)
            return 0;
        result = sockets_.AcceptData(Timeout());
        return result == 0 ? 0 : EndData(Fail(IPWORKS_FTP_ERR_DATA_CONNECTION, TextOfResult(result)), deadline);
    }

    // Closes the data connection and reads the reply that ends the transfer by the deadline. A
    // transfer that failed on our side (`failure` nonzero) keeps its own result; the reply then
    // only keeps the dialogue in step, and is awaited briefly. After a time-out nothing more is
    // awaited: the connection is dropped, since a late reply would put the dialogue out of step.
    int EndData(int failure, const Deadline& deadline)
    {
        sockets_.CloseData();
        if (failure == IPWORKS_ERR_TIMEOUT && !sockets_.IsInterrupted())
            Drop();
        if (!sockets_.HasControl())
            return failure;
        bool interrupted = sockets_.IsInterrupted();
        if (interrupted)
            sockets_.ClearInterrupt();
        Reply reply;
        int result = ReadFinalReply(reply, failure != 0 ? Deadline::After(kDrainSeconds) : deadline);
        if (interrupted)
            return Fail(IPWORKS_ERR_INTERRUPTED, TextOfResult(IPWORKS_ERR_INTERRUPTED));
        if (failure != 0)
            return Fail(failure, LastError());
        if (result != 0)
            return result;
        return reply.Positive() ? 0 : ServerError(reply);
    }

    int DataFailure(long received)
    {
        if (sockets_.IsInterrupted())
            return IPWORKS_ERR_INTERRUPTED;
        int code = static_cast<int>(-received);
        Fail(code == IPWORKS_ERR_TIMEOUT ? int(IPWORKS_ERR_TIMEOUT) : int(IPWORKS_FTP_ERR_DATA_CONNECTION),
             TextOfResult(code));
        return LastErrorCode();
    }

    // --- listings ----------------------------------------------------------------------------

    // The time-out bounds the whole listing, from the command to its final reply, and a listing
    // past its caps fails: a server that lists without end gets neither time nor memory.
    int List(const char* verb, bool details)
    {
        int result = RequireConnection();
        if (result == 0)
            result = SendType();
        if (result == 0)
            result = PrepareData();
        const std::string mask = Text(IPWORKS_FTP_PROP_REMOTE_FILE);
        const Deadline deadline = callDeadline_;
        if (result == 0)
            result = StartData(mask.empty() ? verb : std::string(verb) + " " + mask, deadline);
        if (result != 0) {
            sockets_.CloseData();
            return result;
        }
        std::string pending;
        std::vector<char> buffer(kMinBufferBytes * 4);
        ListingCap cap;
        int failure = 0;
        for (;;) {
            long n = sockets_.ReceiveData(buffer.data(), buffer.size(), deadline);
            if (n < 0) {
                failure = DataFailure(n);
                break;
            }
            if (n == 0) {
                if (!pending.empty())
                    cap.AddEntry();
                if (cap.Exceeded())
                    failure = Fail(IPWORKS_FTP_ERR_LISTING_REFUSED, kListingTooLong);
                else if (!pending.empty())
                    ReportListingLine(pending, details);
                break;
            }
            // A name holding NUL would reach the caller cut, and a cut name names another item:
            // such a listing is taken not at all.
            if (std::memchr(buffer.data(), '\0', static_cast<size_t>(n))) {
                failure = Fail(IPWORKS_FTP_ERR_LISTING_REFUSED, "The listing holds a NUL character");
                break;
            }
            cap.AddBytes(static_cast<size_t>(n));
            pending.append(buffer.data(), static_cast<size_t>(n));
            // The lines read are taken off once per piece, so that many short lines cost no more
            // than their bytes.
            size_t start = 0;
            size_t end;
            while (!cap.Exceeded() && !SinkFailed() && (end = pending.find('\n', start)) != std::string::npos) {
                cap.AddEntry();
                if (cap.Exceeded())
                    break;
                ReportListingLine(WithoutLineEnd(pending.substr(start, end - start)), details);
                start = end + 1;
            }
            pending.erase(0, start);
            if (cap.Exceeded()) {
                failure = Fail(IPWORKS_FTP_ERR_LISTING_REFUSED, kListingTooLong);
                break;
            }
            if (pending.size() > kMaxListingLine) {
                failure = Fail(IPWORKS_FTP_ERR_DATA_CONNECTION, "A listing line is too long");
                break;
            }
            if (SinkFailed()) {
                failure = Fail(IPWORKS_ERR_INTERRUPTED, "Ended by an event handler");
                break;
            }
        }
        return EndData(failure, deadline);
    }

    void ReportListingLine(const std::string& line, bool details)
    {
        if (line.empty())
            return;
        FtpListingLine split;
        if (!details)
            split.name = line;
        else if (!SplitFtpListingLine(line, split))
            return;  // "total 12" and the like name no entry
        IPWorksFTPDirListEvent event{line.c_str(), split.name.c_str(), split.isFolder ? 1 : 0, split.size,
                                     split.time.c_str()};
        Fire(IPWORKS_FTP_EVENT_DIR_LIST, &event);
    }

    // --- transfers ---------------------------------------------------------------------------

    int64_t StartByte()
    {
        const std::string text = Text(IPWORKS_FTP_PROP_START_BYTE);
        return text.empty() ? 0 : std::stoll(text);
    }

    bool Binary() { return Number(IPWORKS_FTP_PROP_TRANSFER_MODE) == 2; }

    // A download in binary mode first asks for the file's size, which what arrives must match, and
    // which a resumed download's start offset must not pass. An upload resumed in binary mode
    // first asks for the remote file's size, which must let it become the local file of `total`
    // bytes: some servers keep the bytes after the end of what a resumed upload sends.
    int PrepareTransfer(const std::string& remote, bool download, int64_t total)
    {
        statedSize_ = kSizeNotStated;
        int result = RequireConnection();
        if (result == 0 && remote.empty())
            result = Fail(IPWORKS_FTP_ERR_NO_REMOTE_FILE, "No remote file");
        if (result == 0)
            result = SendType();
        if (result == 0 && download && Binary())
            result = AskSize(remote, statedSize_);
        if (result == 0 && !download && Binary() && StartByte() > 0) {
            int64_t remoteSize = kSizeNotStated;
            std::string why;
            result = AskSize(remote, remoteSize);
            if (result == 0 && (result = CheckResumedUploadTarget(remoteSize, StartByte(), total, why)) != 0)
                Fail(result, why);
        }
        // A file now shorter than the start offset is no longer the file whose start is here.
        if (result == 0 && statedSize_ >= 0 && statedSize_ < StartByte())
            result =
                Fail(IPWORKS_ERR_TRANSFER, "The server states " + std::to_string(statedSize_) +
                                               " bytes, fewer than the start offset " + std::to_string(StartByte()));
        if (result == 0)
            result = PrepareData();
        if (result == 0 && StartByte() > 0) {
            Reply reply;
            result = Command("REST " + std::to_string(StartByte()), reply);
            if (result == 0 && reply.code != 350)
                result = ServerError(reply);
        }
        if (result != 0)
            sockets_.CloseData();
        return result;
    }

    // The transfer command on a fresh data connection, after its start offset.
    int StartTransfer(const char* verb, const std::string& remote, bool download, int64_t total)
    {
        int result = PrepareTransfer(remote, download, total);
        if (result == 0)
            result = StartData(std::string(verb) + " " + remote, callDeadline_);
        if (result != 0)
            sockets_.CloseData();
        return result;
    }

    void ReportTransfer(int direction, int64_t done, int64_t total, const char* data, size_t length)
    {
        int percent = calculatePercent_ && total > 0 ? static_cast<int>(std::min<int64_t>(100, done * 100 / total)) : 0;
        IPWorksFTPTransferEvent event{direction, done, percent, reinterpret_cast<const unsigned char*>(data),
                                      static_cast<int>(length)};
        Fire(IPWORKS_FTP_EVENT_TRANSFER, &event);
    }

    // The local file is written through a temporary sibling that replaces it only when the whole
    // file arrived; a resumed download starts the sibling with the local file's first bytes.
    int Download()
    {
        const std::string local = Text(IPWORKS_FTP_PROP_LOCAL_FILE);
        const std::string remote = Text(IPWORKS_FTP_PROP_REMOTE_FILE);
        if (local.empty())
            return Fail(IPWORKS_FTP_ERR_LOCAL_WRITE, "No local file");
        struct stat existing {};
        const bool exists = lstat(local.c_str(), &existing) == 0;
        const int64_t start = StartByte();
        if (exists && Number(IPWORKS_FTP_PROP_OVERWRITE) == 0 && start == 0)
            return Fail(IPWORKS_FTP_ERR_LOCAL_EXISTS, "The local file exists and overwrite is off");
        // A resumed download replaces the file it continues.
        const bool replace = Number(IPWORKS_FTP_PROP_OVERWRITE) != 0 || start > 0;
        LocalDownload staged;
        if (int error = staged.Open(local, replace))
            return Fail(LocalDownloadResult(error, IPWORKS_FTP_ERR_LOCAL_EXISTS), "Cannot open the local file");
        if (start > 0 && !CopyStart(start, staged))
            return Fail(IPWORKS_FTP_ERR_LOCAL_READ, "Cannot read the start of the local file");
        const int result = MoveData("RETR", remote, inBuffer_, IPWORKS_FTP_FROM_SERVER, start, -1,
                                    [&](char* data, size_t size, int& failure) -> int64_t {
                                        const long n = sockets_.ReceiveData(data, size, Deadline::After(Timeout()));
                                        if (n < 0)
                                            failure = DataFailure(n);
                                        else if (n > 0 && staged.Write(data, static_cast<size_t>(n)) != 0) {
                                            failure = Fail(IPWORKS_ERR_LOCAL_FILE, "Cannot write the local file");
                                            return -1;
                                        }
                                        return n;
                                    });
        const int placed = result == 0 ? LocalDownloadResult(staged.Commit(replace), IPWORKS_FTP_ERR_LOCAL_EXISTS) : 0;
        if (placed != 0)
            return Fail(placed, LocalDownloadText(placed, staged));
        return result;
    }

    // The start is read from the very file the download replaces.
    static bool CopyStart(int64_t count, LocalDownload& staged)
    {
        int fd = staged.OpenFoundForReading();
        if (fd < 0)
            return false;
        std::vector<char> buffer(kDefaultBufferBytes);
        int64_t left = count;
        bool ok = true;
        while (ok && left > 0) {
            ssize_t n = PosixIO::RetryInterrupted([&] {
                return read(fd, buffer.data(), static_cast<size_t>(std::min<int64_t>(left, int64_t(buffer.size()))));
            });
            ok = n > 0 && staged.Write(buffer.data(), static_cast<size_t>(n)) == 0;
            left -= n > 0 ? n : 0;
        }
        PosixIO::CloseDescriptor(fd);
        return ok;
    }

    int Upload()
    {
        const std::string local = Text(IPWORKS_FTP_PROP_LOCAL_FILE);
        const std::string remote = Text(IPWORKS_FTP_PROP_REMOTE_FILE);
        int fd = local.empty() ? -1 : open(local.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Fail(IPWORKS_FTP_ERR_LOCAL_READ, "Cannot open the local file for reading");
        std::unique_ptr<int, void (*)(int*)> hold(&fd, [](int* f) { PosixIO::CloseDescriptor(*f); });
        struct stat info {};
        fstat(fd, &info);
        const int64_t start = StartByte();
        if (start > 0 && lseek(fd, start, SEEK_SET) != start)
            return Fail(IPWORKS_FTP_ERR_LOCAL_READ, "The start byte lies beyond the local file");
        return MoveData("STOR", remote, outBuffer_, IPWORKS_FTP_TO_SERVER, start, info.st_size,
                        [&](char* data, size_t size, int& failure) -> int64_t {
                            const ssize_t n = PosixIO::RetryInterrupted([&] { return read(fd, data, size); });
                            if (n < 0) {
                                failure = Fail(IPWORKS_FTP_ERR_LOCAL_READ, "Cannot read the local file");
                                return -1;
                            }
                            const int sent =
                                n > 0 ? sockets_.SendData(data, static_cast<size_t>(n), Deadline::After(Timeout())) : 0;
                            if (sent != 0) {
                                failure = DataFailure(-sent);
                                return -1;
                            }
                            return n;
                        });
    }

    // Runs one transfer (`verb` on `remote`) in chunks of `bufferBytes`: `step` moves one chunk and
    // gives its byte count, 0 at the end, or a negative count once it recorded a failure. Each chunk
    // is reported in `direction`, counted from `start`, out of `total` (-1: unknown).
    int MoveData(const char* verb, const std::string& remote, size_t bufferBytes, int direction, int64_t start,
                 int64_t total, const std::function<int64_t(char* data, size_t size, int& failure)>& step)
    {
        const bool download = direction == IPWORKS_FTP_FROM_SERVER;
        const int result = StartTransfer(verb, remote, download, total);
        if (result != 0)
            return result;
        std::vector<char> buffer(bufferBytes);
        int64_t done = start;
        int failure = 0;
        for (;;) {
            const int64_t n = step(buffer.data(), buffer.size(), failure);
            if (n <= 0)
                break;
            done += n;
            ReportTransfer(direction, done, total, buffer.data(), static_cast<size_t>(n));
            if (SinkFailed()) {
                failure = Fail(IPWORKS_ERR_INTERRUPTED, "Ended by an event handler");
                break;
            }
        }
        const int ended = EndData(failure, Deadline::After(Timeout()));
        if (ended != 0)
            return ended;
        std::string why;
        const int checked =
            download ? CheckReceivedSize(ExpectedBytes(start), done - start, why) : CheckKeptUpload(remote, total, why);
        return checked == 0 ? 0 : Fail(checked, why);
    }

    // An upload counts as done only when the server states it keeps the local file's size; only
    // binary mode keeps sizes, and a server that states none leaves nothing to compare. The
    // transfer's own time-outs bounded each of its pieces, so the question after it gets a
    // time-out of its own, unless a caller's step shares one.
    int CheckKeptUpload(const std::string& remote, int64_t total, std::string& why)
    {
        int64_t kept = kSizeNotStated;
        if (!Binary())
            return 0;
        if (!shareDeadline_)
            callDeadline_ = Deadline::After(Timeout());
        const int asked = AskSize(remote, kept);
        if (asked != 0) {
            why = LastError();
            return asked;
        }
        return CheckKeptSize(kept, total, why);
    }

    // What a binary download from `start` should bring: the SIZE the server stated, else the
    // "(N bytes)" of its 150 reply (which some servers count from the start offset, so only a
    // whole file takes it); kSizeNotStated when neither is known.
    int64_t ExpectedBytes(int64_t start)
    {
        if (!Binary())
            return kSizeNotStated;
        if (statedSize_ >= 0)
            return statedSize_ - start;
        return start == 0 ? announcedSize_ : kSizeNotStated;
    }

    FTPSockets sockets_;
    Deadline callDeadline_;
    bool shareDeadline_ = false;
    int64_t statedSize_ = kSizeNotStated;     // by SIZE, for the running download
    int64_t announcedSize_ = kSizeNotStated;  // by the last preliminary reply
    std::string pending_;                     // control bytes read past the last line
    bool connected_ = false;
    bool epsvRefused_ = false;
    bool calculatePercent_ = true;
    int typeSent_ = 0;
    size_t inBuffer_ = kDefaultBufferBytes;
    size_t outBuffer_ = kDefaultBufferBytes;
};

}  // namespace

std::unique_ptr<Component> CreateFTPComponent(IPWorksEventSink sink, void* context)
{
    return std::make_unique<FTPComponent>(sink, context);
}

}  // namespace ipworks
