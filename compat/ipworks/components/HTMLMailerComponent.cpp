// Implements the mail component over libcurl's SMTP and mime calls: the connection is opened by the
// component itself and handed to curl, the message is a multipart body with attachments named in
// UTF-8, the protocol trail comes from curl's debug output with log-on arguments masked, and the
// server certificate and host name are always verified.
#include "compat/ipworks/IPWorksHTMLMailer.h"
#include "compat/ipworks/internal/HeaderValueCheck.h"
#include "compat/ipworks/internal/IPWorksProperties.h"
#include "compat/ipworks/internal/IPWorksResults.h"
#include "compat/ipworks/internal/ServerCertificateCheck.h"
#include "compat/ipworks/internal/TcpConnect.h"
#include "compat/posix/PosixIO.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace ipworks {

namespace {

constexpr int kDefaultTimeout = 60;
constexpr int kSmtpPort = 25;
constexpr int kSmtpsPort = 465;
constexpr size_t kParameterChunk = 60;  // encoded characters per continued name parameter

std::once_flag curlStarted;

struct Attachment {
    std::string file;
    std::string name;
};

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool IsFailureReply(const std::string& line)
{
    return !line.empty() && (line[0] == '4' || line[0] == '5');
}

std::string TrimLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

// The address of a header value: the text in its last <>, which must end the value, or else the
// whole value; empty when it holds characters an envelope address may not.
std::string EnvelopeAddressOf(const std::string& value)
{
    std::string address = value;
    size_t open = value.rfind('<');
    if (open != std::string::npos) {
        if (value.back() != '>')
            return std::string();
        address = value.substr(open + 1, value.size() - open - 2);
    }
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7f || c == '<' || c == '>')
            return std::string();
    return address;
}

bool IsAttrChar(unsigned char c)
{
    return std::isalnum(c) || std::strchr("!#$&+-.^_`|~", c) != nullptr;
}

// A file name parameter: quoted when it is plain printable ASCII, else RFC 2231 UTF-8 with
// continuations so that no line grows long.
std::string NameParameter(const char* parameter, const std::string& name)
{
    bool plain = !name.empty() && name.size() <= kParameterChunk;
    for (unsigned char c : name)
        plain = plain && c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
    if (plain)
        return std::string(parameter) + "=\"" + name + "\"";
    static const char digits[] = "0123456789ABCDEF";
    std::vector<std::string> chunks(1, "UTF-8''");
    for (unsigned char c : name) {
        std::string piece =
            IsAttrChar(c) ? std::string(1, static_cast<char>(c)) : std::string{'%', digits[c >> 4], digits[c & 15]};
        if (chunks.back().size() + piece.size() > kParameterChunk)
            chunks.emplace_back();
        chunks.back() += piece;
    }
    std::string text;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (i > 0)
            text += ";\r\n ";
        text += std::string(parameter) + "*" + std::to_string(i) + "*=" + chunks[i];
    }
    return text;
}

// Text bodies travel in their canonical form, with CR LF line ends (RFC 2045), so that the
// encoding writes hard line breaks rather than encoded line-end bytes.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using StringList = std::unique_ptr<curl_slist, SlistDeleter>;

bool Append(StringList& list, const std::string& line)
{
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown)
        return false;
    list.release();
    list.reset(grown);
    return true;
}

class HTMLMailerComponent final : public StoredPropertiesComponent {
public:
    HTMLMailerComponent(IPWorksEventSink sink, void* context)
        : StoredPropertiesComponent(Kind::HTMLMailer, sink, context, IPWORKS_MAILER_ERR_BUSY)
    {
        std::call_once(curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        SetNumber(IPWORKS_MAILER_PROP_TIMEOUT, kDefaultTimeout);
        SetNumber(IPWORKS_MAILER_PROP_SSL_START_MODE, IPWORKS_MAILER_SSL_STARTTLS);
    }

    ~HTMLMailerComponent() override { CloseSocket(); }

    bool IsReadOnly(int property) const override { return property == IPWORKS_MAILER_PROP_LAST_REPLY; }

    // Attachments live outside the kept values; header values must stay on one line.
    int SetProperty(int property, int index, const PropertyValue& held) override
    {
        switch (property) {
        case IPWORKS_MAILER_PROP_ATTACHMENT_COUNT:
            if (held.number < 0 || held.number > 1000)
                return Fail(IPWORKS_MAILER_ERR_ATTACHMENT_INDEX, "Invalid attachment count");
            attachments_.resize(static_cast<size_t>(held.number));
            return 0;
        case IPWORKS_MAILER_PROP_ATTACHMENT_FILE:
        case IPWORKS_MAILER_PROP_ATTACHMENT_NAME:
            return SetAttachment(property, index, held.bytes);
        case IPWORKS_MAILER_PROP_FROM:
        case IPWORKS_MAILER_PROP_SEND_TO:
        case IPWORKS_MAILER_PROP_SUBJECT:
            if (!IsSafeHeaderValue(held.bytes, LineFolding::Allowed))
                return Fail(IPWORKS_ERR_INVALID_VALUE, "A header value holds a line end");
            break;
        default:
            break;
        }
        properties_[property] = held;
        return 0;
    }

    // The attachments and the server's last reply live outside the kept values.
    bool ReadStateProperty(int property, int index, PropertyValue& out) override
    {
        switch (property) {
        case IPWORKS_MAILER_PROP_ATTACHMENT_COUNT:
            out.number = static_cast<int64_t>(attachments_.size());
            return true;
        case IPWORKS_MAILER_PROP_LAST_REPLY:
            out.bytes = lastReply_;
            return true;
        case IPWORKS_MAILER_PROP_ATTACHMENT_FILE:
        case IPWORKS_MAILER_PROP_ATTACHMENT_NAME:
            if (index < 0 || static_cast<size_t>(index) >= attachments_.size())
                Fail(IPWORKS_MAILER_ERR_ATTACHMENT_INDEX, "Invalid attachment index");
            else
                out.bytes = property == IPWORKS_MAILER_PROP_ATTACHMENT_FILE ? attachments_[index].file
                                                                            : attachments_[index].name;
            return true;
        default:
            return false;
        }
    }

    int Do(int method, int paramCount, void* params[], int paramLengths[]) override
    {
        (void)paramLengths;
        if (IsRunning())
            return FailBusy(IPWORKS_MAILER_ERR_BUSY);
        std::string first = paramCount > 0 && params && params[0] ? static_cast<const char*>(params[0]) : "";
        switch (method) {
        case IPWORKS_MAILER_METHOD_CONFIG:
            return StartsWithNoCase(first, "OverrideFilename=")
                       ? 0
                       : Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown configuration setting");
        case IPWORKS_MAILER_METHOD_CONNECT:
            return Report(Connect());
        case IPWORKS_MAILER_METHOD_DISCONNECT:
            CloseSocket();
            return 0;
        case IPWORKS_MAILER_METHOD_RESET:
            ResetMessage();
            return 0;
        case IPWORKS_MAILER_METHOD_SEND:
            return Report(Send());
        default:
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown method");
        }
    }

    bool IsInterrupt(int) const override { return false; }

private:
    // --- properties --------------------------------------------------------------------------

    int SetAttachment(int property, int index, const std::string& value)
    {
        if (index < 0 || static_cast<size_t>(index) >= attachments_.size())
            return Fail(IPWORKS_MAILER_ERR_ATTACHMENT_INDEX, "Invalid attachment index");
        if (property == IPWORKS_MAILER_PROP_ATTACHMENT_NAME) {
            attachments_[index].name = value;
            return 0;
        }
        int fd = open(value.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Fail(IPWORKS_MAILER_ERR_ATTACHMENT_FILE, "Can't open attached file");
        PosixIO::CloseDescriptor(fd);
        attachments_[index].file = value;
        return 0;
    }

    void ResetMessage()
    {
        static constexpr int kMessageProperties[] = {IPWORKS_MAILER_PROP_SEND_TO, IPWORKS_MAILER_PROP_BODY,
                                                     IPWORKS_MAILER_PROP_HTML, IPWORKS_MAILER_PROP_FROM,
                                                     IPWORKS_MAILER_PROP_SUBJECT};
        for (int property : kMessageProperties)
            properties_.erase(property);
        attachments_.clear();
        lastReply_.clear();
    }

    // --- connection ----------------------------------------------------------------------------

    int TimeoutSeconds()
    {
        int64_t seconds = Number(IPWORKS_MAILER_PROP_TIMEOUT);
        return seconds > 0 ? static_cast<int>(seconds) : 0;
    }

    bool ImplicitTls() { return Number(IPWORKS_MAILER_PROP_SSL_START_MODE) == IPWORKS_MAILER_SSL_IMPLICIT; }

    int Port()
    {
        int port = static_cast<int>(Number(IPWORKS_MAILER_PROP_MAIL_PORT));
        return port > 0 ? port : ImplicitTls() ? kSmtpsPort : kSmtpPort;
    }

    void CloseSocket()
    {
        if (socket_ >= 0)
            PosixIO::CloseDescriptor(socket_);
        socket_ = -1;
    }

    // Connects one socket to the first address of the server that answers, within the time-out.
    int Connect()
    {
        CloseSocket();
        std::string host = Text(IPWORKS_MAILER_PROP_MAIL_SERVER);
        if (host.empty())
            return Fail(IPWORKS_MAILER_ERR_NO_SERVER, "Please specify mail server");
        const int seconds = TimeoutSeconds();
        int fd = -1;
        const int result = ConnectTcp(
            host, Port(), [seconds](int connecting) { return WaitWritable(connecting, seconds); }, nullptr, fd);
        if (result != 0)
            return Fail(result, TextOfResult(result));
        // curl is handed a blocking socket.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        peerAddress_ = SocketAddress::PeerOf(fd).Text();
        socket_ = fd;
        return 0;
    }

    // --- sending -------------------------------------------------------------------------------

    int Send()
    {
        std::string from = EnvelopeAddressOf(Text(IPWORKS_MAILER_PROP_FROM));
        if (from.empty())
            return Fail(IPWORKS_MAILER_ERR_NO_SENDER, "Please specify a sender (from)");
        std::string to = EnvelopeAddressOf(Text(IPWORKS_MAILER_PROP_SEND_TO));
        if (to.empty())
            return Fail(IPWORKS_MAILER_ERR_NO_RECIPIENT, "Please specify a recipient");
        if (socket_ < 0) {
            if (int result = Connect())
                return result;
        }
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
        if (!easy)
            return Fail(IPWORKS_ERR_OUT_OF_MEMORY, TextOfResult(IPWORKS_ERR_OUT_OF_MEMORY));
        StringList recipients, headers, connectTo;
        bool built = Append(recipients, "<" + to + ">") && AppendHeaders(headers) &&
                     Append(connectTo, "::" + BracketedPeer() + ":");
        std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(curl_mime_init(easy.get()), &curl_mime_free);
        std::vector<StringList> partHeaders;
        if (!built || !mime || !BuildMime(mime.get(), partHeaders))
            return Fail(IPWORKS_ERR_OUT_OF_MEMORY, TextOfResult(IPWORKS_ERR_OUT_OF_MEMORY));
        std::string envelopeFrom = "<" + from + ">";
        std::string url =
            std::string(ImplicitTls() ? "smtps://" : "smtp://") + UrlHost() + ":" + std::to_string(Port());
        CURL* handle = easy.get();
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connectTo.get());
        curl_easy_setopt(handle, CURLOPT_MAIL_FROM, envelopeFrom.c_str());
        curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
        ConfigureConnection(handle);
        ConfigureCallbacks(handle);
        char curlError[CURL_ERROR_SIZE] = {0};
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, curlError);
        certificateRefused_ = false;
        authPending_ = false;
        lastReply_.clear();
        lastPercent_ = -1;
        CURLcode code = CURLE_OK;
        {
            const RunningScope running(*this);
            code = curl_easy_perform(handle);
        }
        CloseSocket();  // curl closed the connection it was handed
        return ResultOf(handle, code, curlError);
    }

    std::string BracketedPeer() const
    {
        return peerAddress_.find(':') != std::string::npos ? "[" + peerAddress_ + "]" : peerAddress_;
    }

    std::string UrlHost()
    {
        std::string host = Text(IPWORKS_MAILER_PROP_MAIL_SERVER);
        return host.find(':') != std::string::npos ? "[" + host + "]" : host;
    }

    bool AppendHeaders(StringList& headers)
    {
        bool ok = Append(headers, "From: " + Text(IPWORKS_MAILER_PROP_FROM)) &&
                  Append(headers, "To: " + Text(IPWORKS_MAILER_PROP_SEND_TO));
        std::string subject = Text(IPWORKS_MAILER_PROP_SUBJECT);
        if (ok && !subject.empty())
            ok = Append(headers, "Subject: " + subject);
        return ok;
    }

    bool BuildMime(curl_mime* mime, std::vector<StringList>& partHeaders)
    {
        curl_mimepart* body = curl_mime_addpart(mime);
        std::string text = WithCrLf(Text(IPWORKS_MAILER_PROP_BODY));
        const char* type = Number(IPWORKS_MAILER_PROP_HTML) ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8";
        if (!body || curl_mime_data(body, text.data(), text.size()) != CURLE_OK ||
            curl_mime_type(body, type) != CURLE_OK || curl_mime_encoder(body, "quoted-printable") != CURLE_OK)
            return false;
        for (const Attachment& attachment : attachments_) {
            curl_mimepart* part = curl_mime_addpart(mime);
            std::string name = attachment.name;
            if (name.empty())
                name = PosixIO::BaseNameOf(attachment.file);
            partHeaders.emplace_back();
            StringList& lines = partHeaders.back();
            if (!part || attachment.file.empty() ||
                !Append(lines, "Content-Type: application/octet-stream; " + NameParameter("name", name)) ||
                !Append(lines, "Content-Disposition: attachment; " + NameParameter("filename", name)) ||
                curl_mime_headers(part, lines.get(), 0) != CURLE_OK ||
                curl_mime_filedata(part, attachment.file.c_str()) != CURLE_OK ||
                curl_mime_filename(part, nullptr) != CURLE_OK || curl_mime_encoder(part, "base64") != CURLE_OK)
                return false;
        }
        return true;
    }

    // Log-on only over TLS, unless the server is on the loopback interface.
    void ConfigureConnection(CURL* handle)
    {
        std::string user = Text(IPWORKS_MAILER_PROP_USER);
        std::string password = Text(IPWORKS_MAILER_PROP_PASSWORD);
        bool logOn = !user.empty();
        if (logOn) {
            curl_easy_setopt(handle, CURLOPT_USERNAME, user.c_str());
            curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
        }
        long ssl = logOn && !IsLoopbackAddressText(peerAddress_.c_str()) ? CURLUSESSL_ALL : CURLUSESSL_TRY;
        if (!ImplicitTls())
            curl_easy_setopt(handle, CURLOPT_USE_SSL, ssl);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(TimeoutSeconds()));
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);  // checked with the chain, below
        curl_easy_setopt(handle, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &HTMLMailerComponent::OnTlsContext);
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, this);
    }

    void ConfigureCallbacks(CURL* handle)
    {
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &HTMLMailerComponent::OnOpenSocket);
        curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &HTMLMailerComponent::OnSocketOptions);
        curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &HTMLMailerComponent::OnDebug);
        curl_easy_setopt(handle, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &HTMLMailerComponent::OnProgress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }

    int ResultOf(CURL* handle, CURLcode code, const char* curlError)
    {
        if (code == CURLE_OK)
            return 0;
        std::string text = curlError[0] ? curlError : curl_easy_strerror(code);
        if (certificateRefused_)
            return Fail(IPWORKS_MAILER_ERR_CERTIFICATE, "Error verifying certificate: " + certificateStatus_);
        long response = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response);
        long osError = 0;
        curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osError);
        switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return Fail(IPWORKS_ERR_TIMEOUT, text);
        case CURLE_LOGIN_DENIED:
            return Fail(IPWORKS_MAILER_ERR_PROTOCOL, text);
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_CONNECT_ERROR:
            return Fail(IPWORKS_MAILER_ERR_HANDSHAKE, text);
        case CURLE_PEER_FAILED_VERIFICATION:
            return Fail(IPWORKS_MAILER_ERR_CERTIFICATE, text);
        case CURLE_READ_ERROR:
        case CURLE_FILE_COULDNT_READ_FILE:
            return Fail(IPWORKS_MAILER_ERR_ATTACHMENT_FILE, text);
        default:
            break;
        }
        if (response >= 400)
            return Fail(IPWORKS_MAILER_ERR_PROTOCOL, text);
        if (osError != 0)
            return Fail(ResultOfSocketErrno(static_cast<int>(osError), IPWORKS_MAILER_ERR_COMMUNICATION), text);
        return Fail(IPWORKS_MAILER_ERR_COMMUNICATION, text);
    }

    // Raises the Error event for a failed method.
    int Report(int result)
    {
        if (result != 0 && !SinkFailed()) {
            IPWorksMailerErrorEvent event{result, LastError()};
            Fire(IPWORKS_MAILER_EVENT_ERROR, &event);
        }
        return result;
    }

    // --- protocol trail ------------------------------------------------------------------------

    // A client line with its log-on arguments masked: the mechanism of AUTH stays, its initial
    // response and every answer to a challenge do not.
    std::string MaskedClientLine(const std::string& line)
    {
        if (StartsWithNoCase(line, "AUTH ")) {
            authPending_ = true;
            size_t argument = line.find(' ', 5);
            return argument == std::string::npos ? line : line.substr(0, argument) + " ****";
        }
        return authPending_ ? std::string("****") : line;
    }

    void Trail(int direction, const std::string& line)
    {
        IPWorksMailerPITrailEvent event{direction, line.c_str()};
        Fire(IPWORKS_MAILER_EVENT_PI_TRAIL, &event);
    }

    void OnTrailLines(curl_infotype type, const std::string& data)
    {
        size_t start = 0;
        while (start < data.size()) {
            size_t end = data.find('\n', start);
            if (end == std::string::npos)
                end = data.size();
            std::string line = TrimLineEnd(data.substr(start, end - start));
            start = end + 1;
            if (type == CURLINFO_HEADER_OUT) {
                Trail(IPWORKS_TRAIL_CLIENT, MaskedClientLine(line));
            } else if (type == CURLINFO_HEADER_IN) {
                if (line.compare(0, 3, "334") != 0)
                    authPending_ = false;
                // A failure reply stays the detail; the goodbye after it does not replace it.
                if (!IsFailureReply(lastReply_) || IsFailureReply(line))
                    lastReply_ = line;
                Trail(IPWORKS_TRAIL_SERVER, line);
            } else if (!line.empty()) {
                Trail(IPWORKS_TRAIL_INFO, line);
            }
        }
    }

    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self)
    {
        auto* component = static_cast<HTMLMailerComponent*>(self);
        if (type == CURLINFO_HEADER_OUT || type == CURLINFO_HEADER_IN || type == CURLINFO_TEXT)
            component->OnTrailLines(type, std::string(data, size));
        return 0;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t total, curl_off_t now)
    {
        auto* component = static_cast<HTMLMailerComponent*>(self);
        if (total > 0) {
            int percent = static_cast<int>(now >= total ? 100 : now * 100 / total);
            if (percent != component->lastPercent_) {
                component->lastPercent_ = percent;
                IPWorksMailerTransferEvent event{0, static_cast<int64_t>(now), percent};
                component->Fire(IPWORKS_MAILER_EVENT_TRANSFER, &event);
            }
        }
        return component->SinkFailed() ? 1 : 0;
    }

    // Hands curl the connection the component opened; there is one.
    static curl_socket_t OnOpenSocket(void* self, curlsocktype, curl_sockaddr*)
    {
        auto* component = static_cast<HTMLMailerComponent*>(self);
        int fd = component->socket_;
        component->socket_ = -1;
        return fd >= 0 ? fd : CURL_SOCKET_BAD;
    }

    static int OnSocketOptions(void*, curl_socket_t, curlsocktype) { return CURL_SOCKOPT_ALREADY_CONNECTED; }

    static CURLcode OnTlsContext(CURL*, void* context, void* self)
    {
        SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(context), &HTMLMailerComponent::OnVerifyChain, self);
        return CURLE_OK;
    }

    // Verifies the chain and the host name, then lets the sink decide.
    static int OnVerifyChain(X509_STORE_CTX* store, void* self)
    {
        auto* component = static_cast<HTMLMailerComponent*>(self);
        ServerCertificate certificate = CheckServerCertificate(store, component->Text(IPWORKS_MAILER_PROP_MAIL_SERVER));
        component->certificateStatus_ = certificate.status;
        return OfferServerCertificate<IPWorksMailerSSLServerAuthenticationEvent>(
            store, certificate, [component](auto& event) {
                component->Fire(IPWORKS_MAILER_EVENT_SSL_SERVER_AUTHENTICATION, &event);
                const bool refused = component->SinkFailed() || !event.accept;
                if (refused)
                    component->certificateRefused_ = true;
                return !refused;
            });
    }

    std::vector<Attachment> attachments_;
    std::string lastReply_;
    std::string peerAddress_;
    std::string certificateStatus_;
    int socket_ = -1;
    bool certificateRefused_ = false;
    bool authPending_ = false;
    int lastPercent_ = -1;
};

}  // namespace

bool IsLoopbackAddressText(const char* address)
{
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, address, &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    if (inet_pton(AF_INET6, address, &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::unique_ptr<Component> CreateHTMLMailerComponent(IPWorksEventSink sink, void* context)
{
    return std::make_unique<HTMLMailerComponent>(sink, context);
}

}  // namespace ipworks
