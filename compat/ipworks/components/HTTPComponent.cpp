// Implements the HTTP component over libcurl: HTTP/1.1 requests to http and https URLs, redirects
// offered one at a time through the Redirect event, certificates and host names always verified
// with the verdict offered through the certificate event, and an interrupt from another thread.
#include "compat/ipworks/internal/HTTPFormBody.h"
#include "compat/ipworks/IPWorksComponent.h"
#include "compat/ipworks/IPWorksHTTP.h"
#include "compat/ipworks/internal/HeaderValueCheck.h"
#include "compat/ipworks/internal/HttpResponseHead.h"
#include "compat/ipworks/internal/HttpUrl.h"
#include "compat/ipworks/internal/IPWorksProperties.h"
#include "compat/ipworks/internal/IPWorksResults.h"
#include "compat/ipworks/internal/ServerCertificateCheck.h"
#include "compat/ipworks/internal/LocalDownload.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ipworks {

namespace {

constexpr long kConnectBoundSeconds = 60;  // the connect phase's bound when the time-out is 0
constexpr int kMaxRedirectHops = 30;       // a bound even when every redirect is accepted
constexpr int kDefaultTimeout = 60;
constexpr int kDefaultProxyPort = 8080;
constexpr int64_t kDefaultKeptKiB = 1;
constexpr long kPollMilliseconds = 1000;
// An answer's head may hold this many bytes: below libcurl's own cap (300 KiB), so that a larger
// head ends as a protocol error rather than as a failed read.
constexpr size_t kMostHeadBytes = 256 * 1024;
constexpr int kSwitchingProtocols = 101;
constexpr int kPartialContent = 206;

std::once_flag curlStarted;

// Properties a reset sets back, with their defaults; the others (redirect policy, kept-data limit)
// live beyond a request.
struct PropertyDefault {
    int property;
    int64_t number;
};
constexpr PropertyDefault kResetDefaults[] = {
    {IPWORKS_HTTP_PROP_ATTACHED_FILE, 0},
    {IPWORKS_HTTP_PROP_AUTHORIZATION, 0},
    {IPWORKS_HTTP_PROP_AUTH_SCHEME, IPWORKS_HTTP_AUTH_BASIC},
    {IPWORKS_HTTP_PROP_CONTENT_TYPE, 0},
    {IPWORKS_HTTP_PROP_LOCAL_FILE, 0},
    {IPWORKS_HTTP_PROP_OTHER_HEADERS, 0},
    {IPWORKS_HTTP_PROP_PASSWORD, 0},
    {IPWORKS_HTTP_PROP_POST_DATA, 0},
    {IPWORKS_HTTP_PROP_PROXY_PASSWORD, 0},
    {IPWORKS_HTTP_PROP_PROXY_PORT, kDefaultProxyPort},
    {IPWORKS_HTTP_PROP_PROXY_SERVER, 0},
    {IPWORKS_HTTP_PROP_PROXY_TUNNEL, IPWORKS_HTTP_PROXY_AUTO},
    {IPWORKS_HTTP_PROP_PROXY_USER, 0},
    {IPWORKS_HTTP_PROP_RANGE, 0},
    {IPWORKS_HTTP_PROP_TIMEOUT, kDefaultTimeout},
    {IPWORKS_HTTP_PROP_URL, 0},
    {IPWORKS_HTTP_PROP_USER, 0},
};

// Properties only the component writes.
constexpr int kReadOnlyProperties[] = {
    IPWORKS_HTTP_PROP_HEADER_COUNT, IPWORKS_HTTP_PROP_HEADER_NAME,      IPWORKS_HTTP_PROP_HEADER_VALUE,
    IPWORKS_HTTP_PROP_STATUS_LINE,  IPWORKS_HTTP_PROP_TRANSFERRED_DATA,
};

struct RequestMethod {
    int method;
    const char* verb;
};
constexpr RequestMethod kRequestMethods[] = {
    {IPWORKS_HTTP_METHOD_GET, "GET"}, {IPWORKS_HTTP_METHOD_HEAD, "HEAD"},     {IPWORKS_HTTP_METHOD_POST, "POST"},
    {IPWORKS_HTTP_METHOD_PUT, "PUT"}, {IPWORKS_HTTP_METHOD_DELETE, "DELETE"},
};

// Curl failures with a fixed result; the connect and socket failures are decided by errno.
struct CurlResult {
    CURLcode code;
    int result;
};
constexpr CurlResult kCurlResults[] = {
    {CURLE_URL_MALFORMAT, IPWORKS_ERR_BAD_URL},
    {CURLE_COULDNT_RESOLVE_HOST, IPWORKS_ERR_HOST_NOT_FOUND},
    {CURLE_COULDNT_RESOLVE_PROXY, IPWORKS_ERR_HOST_NOT_FOUND},
    {CURLE_WEIRD_SERVER_REPLY, IPWORKS_ERR_BAD_REPLY},
    {CURLE_PARTIAL_FILE, IPWORKS_ERR_CONNECTION_DROPPED},
    {CURLE_GOT_NOTHING, IPWORKS_ERR_CONNECTION_DROPPED},
    {CURLE_SSL_CONNECT_ERROR, IPWORKS_ERR_SECURE_CONNECTION},
    {CURLE_PEER_FAILED_VERIFICATION, IPWORKS_ERR_SECURE_CONNECTION},
    {CURLE_SSL_CACERT_BADFILE, IPWORKS_ERR_SECURE_CONNECTION},
    {CURLE_READ_ERROR, IPWORKS_ERR_LOCAL_FILE},
    {CURLE_WRITE_ERROR, IPWORKS_ERR_LOCAL_FILE},
};

// Why the component itself ended a transfer.
enum class Stop { None, Interrupted, Sink, Redirect, Range, LocalFile, Protocol };

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

void AppendHeader(HeaderList& list, const std::string& line)
{
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown) {
        list.release();
        list.reset(grown);
    }
}

// The request body: property 34, or else the attached file (property 3).
class RequestBody {
public:
    ~RequestBody() { Close(); }

    bool Open(const std::string& bytes, const std::string& file)
    {
        Close();
        bytes_ = bytes;
        position_ = 0;
        if (!bytes_.empty() || file.empty()) {
            size_ = static_cast<int64_t>(bytes_.size());
            return true;
        }
        file_ = std::fopen(file.c_str(), "rbe");
        if (!file_ || std::fseek(file_, 0, SEEK_END) != 0)
            return false;
        size_ = std::ftell(file_);
        return size_ >= 0 && std::fseek(file_, 0, SEEK_SET) == 0;
    }

    int64_t Size() const { return size_; }
    int64_t Position() const { return position_; }

    // Reads up to `length` bytes; -1 on a read failure.
    long Read(char* out, size_t length)
    {
        size_t count = 0;
        if (file_) {
            count = std::fread(out, 1, length, file_);
            if (count == 0 && std::ferror(file_))
                return -1;
        } else {
            count = std::min(length, bytes_.size() - static_cast<size_t>(position_));
            std::memcpy(out, bytes_.data() + position_, count);
        }
        position_ += static_cast<int64_t>(count);
        return static_cast<long>(count);
    }

    bool Rewind()
    {
        position_ = 0;
        return !file_ || std::fseek(file_, 0, SEEK_SET) == 0;
    }

private:
    void Close()
    {
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
    }

    std::string bytes_;
    std::FILE* file_ = nullptr;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

// One request to one URL; a redirect makes the next hop.
struct Hop {
    std::string url;
    std::string verb;
    bool sendBody = false;
    bool sendCredentials = true;
};

class HTTPComponent final : public StoredPropertiesComponent {
public:
    HTTPComponent(IPWorksEventSink sink, void* context, HTTPFormBody* form = nullptr)
        : StoredPropertiesComponent(Kind::HTTP, sink, context), form_(form)
    {
        std::call_once(curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        ResetRequestProperties();
        SetNumber(IPWORKS_HTTP_PROP_FOLLOW_REDIRECTS, IPWORKS_HTTP_REDIRECT_NEVER);
        SetNumber(IPWORKS_HTTP_PROP_TRANSFERRED_DATA_LIMIT, kDefaultKeptKiB);
    }

    int Do(int method, int paramCount, void* params[], int paramLengths[]) override
    {
        if (method == IPWORKS_HTTP_METHOD_INTERRUPT)
            return Interrupt();
        if (IsRunning())
            return FailBusy();
        const std::string first = TextParameter(0, paramCount, params, paramLengths);
        if (method == IPWORKS_HTTP_METHOD_CONFIG)
            return Configure(first);
        if (method == IPWORKS_HTTP_METHOD_RESET) {
            ResetRequestProperties();
            ClearResponse();
            return 0;
        }
        for (const RequestMethod& request : kRequestMethods)
            if (request.method == method)
                return RunRequest(request.verb, first.empty() ? Text(IPWORKS_HTTP_PROP_URL) : first);
        return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown method");
    }

    bool IsInterrupt(int method) const override { return method == IPWORKS_HTTP_METHOD_INTERRUPT; }

private:
    // --- properties --------------------------------------------------------------------------

    bool IsReadOnly(int property) const override
    {
        for (int readOnly : kReadOnlyProperties)
            if (readOnly == property)
                return true;
        return false;
    }

    void ResetRequestProperties()
    {
        for (const PropertyDefault& row : kResetDefaults)
            SetNumber(row.property, row.number);
    }

    void ClearResponse()
    {
        statusLine_.clear();
        headers_.clear();
        keptData_.clear();
    }

    // The answer's properties come from the last response.
    bool ReadStateProperty(int property, int index, PropertyValue& out) override
    {
        constexpr NamedValueProperties kHeaders = {IPWORKS_HTTP_PROP_HEADER_COUNT, IPWORKS_HTTP_PROP_HEADER_NAME,
                                                   IPWORKS_HTTP_PROP_HEADER_VALUE};
        if (ReadNamedValues(headers_, kHeaders, property, index, out))
            return true;
        switch (property) {
        case IPWORKS_HTTP_PROP_STATUS_LINE:
            out.bytes = statusLine_;
            return true;
        case IPWORKS_HTTP_PROP_TRANSFERRED_DATA:
            out.bytes = keptData_;
            return true;
        default:
            return false;
        }
    }

    int Configure(const std::string& setting)
    {
        size_t equals = setting.find('=');
        std::string name = TrimHeaderText(setting.substr(0, equals));
        std::string value = equals == std::string::npos ? std::string() : TrimHeaderText(setting.substr(equals + 1));
        bool truth = strcasecmp(value.c_str(), "true") == 0 || value == "1";
        if (strcasecmp(name.c_str(), "EncodeURL") == 0) {
            encodeURL_ = truth;
            return 0;
        }
        // Certificates are always verified by the component itself, whatever this says.
        if (strcasecmp(name.c_str(), "UsePlatformCertVerification") == 0)
            return 0;
        if (strcasecmp(name.c_str(), "TrustedCAFile") == 0) {
            if (!CanUseTrustedCAFile(value))
                return Fail(IPWORKS_ERR_LOCAL_FILE, "Cannot read the trusted certificate file");
            trustedCAFile_ = value;
            return 0;
        }
        return Fail(IPWORKS_ERR_INVALID_VALUE, "Unknown configuration setting");
    }

    int Interrupt()
    {
        interrupted_ = true;
        std::lock_guard<std::mutex> lock(multiMutex_);
        if (multi_)
            curl_multi_wakeup(multi_);
        return 0;
    }

    // --- requests ----------------------------------------------------------------------------

    int RunRequest(const char* verb, const std::string& url)
    {
        const RunningScope running(*this);
        interrupted_ = false;
        ClearResponse();
        int result = RunHops(verb, url);
        staged_.Discard();
        if (result != 0 && !SinkFailed()) {
            IPWorksHTTPErrorEvent event{result, LastError()};
            Fire(IPWORKS_HTTP_EVENT_ERROR, &event);
        }
        return result;
    }

    int RunHops(const char* verb, const std::string& url)
    {
        Origin origin;
        std::string resolved = ResolveURL(std::string(), encodeURL_ ? EncodeURL(url) : url, &origin);
        if (resolved.empty())
            return Fail(IPWORKS_ERR_BAD_URL, url.find('\0') == std::string::npos ? TextOfResult(IPWORKS_ERR_BAD_URL)
                                                                                 : "The URL holds a NUL character");
        std::string range = Text(IPWORKS_HTTP_PROP_RANGE);
        if (!range.empty() && !IsValidRange(range))
            return Fail(IPWORKS_ERR_INVALID_VALUE, "Invalid range");
        const std::string unsendable = UnsendableValue();
        if (!unsendable.empty())
            return Fail(IPWORKS_ERR_INVALID_VALUE, unsendable);
        bool withBody = std::strcmp(verb, "POST") == 0 || std::strcmp(verb, "PUT") == 0;
        if (withBody && !form_ && !body_.Open(Text(IPWORKS_HTTP_PROP_POST_DATA), Text(IPWORKS_HTTP_PROP_ATTACHED_FILE)))
            return Fail(IPWORKS_ERR_LOCAL_FILE, "Cannot read the file to send");
        origin_ = origin;
        Hop hop{resolved, verb, withBody, true};
        for (int hops = 0;; ++hops) {
            nextHop_ = Hop{};
            int result = RunHop(hop);
            if (result != 0 || nextHop_.url.empty())
                return result;
            if (hops == kMaxRedirectHops)
                return Fail(IPWORKS_ERR_HTTP_STATUS, "Too many redirects");
            hop = nextHop_;
        }
    }

    // Why a value the request would send cannot go whole: a header value with a line end or NUL,
    // or a NUL in any other text (the libraries that take them read up to the first NUL). Empty
    // when every value can.
    std::string UnsendableValue()
    {
        // A credential is refused with a line end as a header value is, as every credential the kit
        // sends is.
        enum class Sent { HeaderValue, Text };
        struct NamedProperty {
            int property;
            const char* name;
            Sent sent;
        };
        static constexpr NamedProperty kSentValues[] = {
            {IPWORKS_HTTP_PROP_CONTENT_TYPE, "The content type", Sent::HeaderValue},
            {IPWORKS_HTTP_PROP_AUTHORIZATION, "The authorization", Sent::HeaderValue},
            {IPWORKS_HTTP_PROP_USER, "The user name", Sent::HeaderValue},
            {IPWORKS_HTTP_PROP_PROXY_USER, "The proxy user name", Sent::HeaderValue},
            {IPWORKS_HTTP_PROP_PASSWORD, "The password", Sent::HeaderValue},
            {IPWORKS_HTTP_PROP_PROXY_PASSWORD, "The proxy password", Sent::HeaderValue},
            {IPWORKS_HTTP_PROP_PROXY_SERVER, "The proxy server", Sent::Text},
            {IPWORKS_HTTP_PROP_LOCAL_FILE, "The local file", Sent::Text},
            {IPWORKS_HTTP_PROP_ATTACHED_FILE, "The attached file", Sent::Text},
        };
        for (const NamedProperty& row : kSentValues) {
            const std::string value = Text(row.property);
            if (row.sent == Sent::HeaderValue && !IsSafeHeaderValue(value, LineFolding::Refused))
                return std::string(row.name) + " holds a line end or NUL";
            if (row.sent == Sent::Text && value.find('\0') != std::string::npos)
                return std::string(row.name) + " holds a NUL character";
        }
        if (!AreSafeHeaderLines(Text(IPWORKS_HTTP_PROP_OTHER_HEADERS)))
            return "The other headers hold a NUL character or a lone CR";
        return std::string();
    }

    // Runs one hop to its end; a redirect the sink accepted leaves nextHop_ set.
    int RunHop(const Hop& hop)
    {
        hop_ = hop;
        stop_ = Stop::None;
        connectedFired_ = false;
        certificateRefused_ = false;
        finalResponse_ = false;
        answerTaken_ = false;
        promisedLength_ = -1;
        refusedRedirect_ = false;
        downloaded_ = 0;
        uploadStarted_ = false;
        expectedLength_ = -1;
        statusCode_ = 0;
        headEnded_ = false;
        headBytes_ = 0;
        protocolError_.clear();
        ClearResponse();
        if (hop.sendBody && !body_.Rewind())
            return Fail(IPWORKS_ERR_LOCAL_FILE, "Cannot read the file to send");

        // Freed after the easy handle that sends it.
        std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(nullptr, &curl_mime_free);
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
        if (!easy)
            return Fail(IPWORKS_ERR_OUT_OF_MEMORY, TextOfResult(IPWORKS_ERR_OUT_OF_MEMORY));
        formSent_ = 0;
        if (form_ && hop.sendBody) {
            form.reset(form_->Build(easy.get()));
            if (!form)
                return Fail(IPWORKS_ERR_LOCAL_FILE, "Cannot read a file of the form");
        }
        hopForm_ = form.get();
        HeaderList headers;
        char curlError[CURL_ERROR_SIZE] = {0};
        ConfigureEasy(easy.get(), hop, headers, curlError);
        easy_ = easy.get();
        CURLcode code = Perform(easy.get());
        easy_ = nullptr;
        hopForm_ = nullptr;
        return ResultOfHop(easy.get(), code, curlError);
    }

    void ConfigureEasy(CURL* easy, const Hop& hop, HeaderList& headers, char* curlError)
    {
        curl_easy_setopt(easy, CURLOPT_URL, hop.url.c_str());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, curlError);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        ConfigureTimeouts(easy);
        ConfigureTls(easy);
        ConfigureProxy(easy);
        ConfigureMethod(easy, hop);
        ConfigureHeaders(easy, hop, headers);
        if (hop.sendCredentials)
            ConfigureAuthentication(easy, headers);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
        std::string range = Text(IPWORKS_HTTP_PROP_RANGE);
        if (!range.empty())
            curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());

        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HTTPComponent::OnHeaderLine);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HTTPComponent::OnBodyData);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &HTTPComponent::OnConnected);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HTTPComponent::OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    }

    void ConfigureTimeouts(CURL* easy)
    {
        long timeout = static_cast<long>(Number(IPWORKS_HTTP_PROP_TIMEOUT));
        if (timeout < 0)
            timeout = 0;
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, timeout);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, timeout > 0 ? timeout : kConnectBoundSeconds);
    }

    void ConfigureTls(CURL* easy)
    {
        // The chain and the host name are checked in OnVerifyChain, which also asks the sink;
        // curl's own host check would overrule an accepted certificate, so the name is checked
        // there instead. Sessions are not resumed, so every handshake is verified and reported.
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &HTTPComponent::OnTlsContext);
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
    }

    void ConfigureProxy(CURL* easy)
    {
        std::string server = Text(IPWORKS_HTTP_PROP_PROXY_SERVER);
        // An empty proxy also keeps curl from taking one from the environment.
        curl_easy_setopt(easy, CURLOPT_PROXY, server.c_str());
        if (server.empty())
            return;
        curl_easy_setopt(easy, CURLOPT_PROXYPORT, static_cast<long>(Number(IPWORKS_HTTP_PROP_PROXY_PORT)));
        std::string user = Text(IPWORKS_HTTP_PROP_PROXY_USER);
        if (!user.empty()) {
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, user.c_str());
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, Text(IPWORKS_HTTP_PROP_PROXY_PASSWORD).c_str());
        }
        int64_t tunnel = Number(IPWORKS_HTTP_PROP_PROXY_TUNNEL);
        if (tunnel == IPWORKS_HTTP_PROXY_ALWAYS_TUNNEL)
            curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
    }

    void ConfigureMethod(CURL* easy, const Hop& hop)
    {
        if (hop.verb == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            return;
        }
        if (!hop.sendBody) {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            if (hop.verb != "GET")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
            return;
        }
        if (hopForm_) {
            curl_easy_setopt(easy, CURLOPT_MIMEPOST, hopForm_);
            if (hop.verb != "POST")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
            return;
        }
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &HTTPComponent::OnBodyRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &HTTPComponent::OnBodySeek);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
        if (hop.verb == "PUT") {
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body_.Size()));
        } else {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.Size()));
            if (hop.verb != "POST")
                curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.verb.c_str());
        }
    }

    void ConfigureHeaders(CURL* easy, const Hop& hop, HeaderList& headers)
    {
        // No 100-continue round: servers that do not answer it would cost a second per request.
        AppendHeader(headers, "Expect:");
        std::string contentType = Text(IPWORKS_HTTP_PROP_CONTENT_TYPE);
        if (hop.sendBody && !contentType.empty())
            AppendHeader(headers, "Content-Type: " + TrimHeaderText(contentType));
        else if (hop.sendBody && !form_)
            AppendHeader(headers, "Content-Type:");  // curl would otherwise claim a form for a POST
        for (const std::string& line : HeaderLines(Text(IPWORKS_HTTP_PROP_OTHER_HEADERS)))
            if (hop.sendCredentials || !IsCredentialHeader(line))
                AppendHeader(headers, line);
    }

    void ConfigureAuthentication(CURL* easy, HeaderList& headers)
    {
        struct SchemeAuth {
            int64_t scheme;
            unsigned long curlAuth;
        };
        static constexpr SchemeAuth kUserSchemes[] = {
            {IPWORKS_HTTP_AUTH_BASIC, CURLAUTH_BASIC},
            {IPWORKS_HTTP_AUTH_DIGEST, CURLAUTH_DIGEST},
            {IPWORKS_HTTP_AUTH_NTLM, CURLAUTH_NTLM},
            {IPWORKS_HTTP_AUTH_NEGOTIATE, CURLAUTH_NEGOTIATE},
        };
        int64_t scheme = Number(IPWORKS_HTTP_PROP_AUTH_SCHEME);
        if (scheme == IPWORKS_HTTP_AUTH_PROPRIETARY || scheme == IPWORKS_HTTP_AUTH_OAUTH) {
            std::string authorization = TrimHeaderText(Text(IPWORKS_HTTP_PROP_AUTHORIZATION));
            if (!authorization.empty() && authorization.find_first_of("\r\n") == std::string::npos)
                AppendHeader(headers, "Authorization: " + authorization);
            return;
        }
        std::string user = Text(IPWORKS_HTTP_PROP_USER);
        for (const SchemeAuth& row : kUserSchemes) {
            if (row.scheme != scheme || user.empty())
                continue;
            curl_easy_setopt(easy, CURLOPT_HTTPAUTH, row.curlAuth);
            curl_easy_setopt(easy, CURLOPT_USERNAME, user.c_str());
            curl_easy_setopt(easy, CURLOPT_PASSWORD, Text(IPWORKS_HTTP_PROP_PASSWORD).c_str());
        }
    }

    // Runs the transfer on a multi handle so that an interrupt can wake it at once.
    CURLcode Perform(CURL* easy)
    {
        CURLM* multi = curl_multi_init();
        if (!multi)
            return CURLE_OUT_OF_MEMORY;
        curl_multi_add_handle(multi, easy);
        {
            std::lock_guard<std::mutex> lock(multiMutex_);
            multi_ = multi;
        }
        CURLcode code = CURLE_OK;
        bool done = false;
        while (!done) {
            if (interrupted_) {
                stop_ = Stop::Interrupted;
                code = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK) {
                code = CURLE_OUT_OF_MEMORY;
                break;
            }
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE) {
                    code = message->data.result;
                    done = true;
                }
            }
            if (!done)
                curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
        }
        {
            std::lock_guard<std::mutex> lock(multiMutex_);
            multi_ = nullptr;
        }
        curl_multi_remove_handle(multi, easy);
        curl_multi_cleanup(multi);
        return code;
    }

    int ResultOfHop(CURL* easy, CURLcode code, const char* curlError)
    {
        if (SinkFailed())
            return Fail(IPWORKS_ERR_INTERRUPTED, "Ended by an event handler");
        if (stop_ == Stop::Interrupted || interrupted_)
            return Fail(IPWORKS_ERR_INTERRUPTED, TextOfResult(IPWORKS_ERR_INTERRUPTED));
        if (stop_ == Stop::Redirect)
            return 0;
        if (stop_ == Stop::Range)
            return Fail(IPWORKS_ERR_RANGE_NOT_SUPPORTED,
                        std::string(TextOfResult(IPWORKS_ERR_RANGE_NOT_SUPPORTED)) + ": " + statusLine_);
        if (stop_ == Stop::LocalFile)
            return Fail(IPWORKS_ERR_LOCAL_FILE, TextOfResult(IPWORKS_ERR_LOCAL_FILE));
        if (stop_ == Stop::Protocol)
            return Fail(IPWORKS_ERR_BAD_REPLY,
                        std::string(TextOfResult(IPWORKS_ERR_BAD_REPLY)) + ": " + protocolError_);
        // libcurl ends the answer at an unasked 101: whatever follows is no answer to the request.
        if (!finalResponse_ && statusCode_ == kSwitchingProtocols)
            return Fail(IPWORKS_ERR_HTTP_STATUS, "No final answer came: " + statusLine_);
        if (code != CURLE_OK) {
            int result = ResultOfCurl(easy, code);
            std::string text = TextOfResult(result);
            if (curlError[0])
                text += std::string(": ") + curlError;
            Fail(result, text);
            if (!connectedFired_ && !finalResponse_) {
                IPWorksHTTPConnectedEvent event{result, LastError()};
                FireConnected(event);
            }
            return result;
        }
        // An answer whose head never ended is no answer: it states no status, and no caller may
        // read the status line it began with as one.
        if (!finalResponse_) {
            const std::string begun = statusLine_;
            ClearResponse();
            return Fail(IPWORKS_ERR_BAD_REPLY,
                        std::string(TextOfResult(IPWORKS_ERR_BAD_REPLY)) + ": no final answer came: " + begun);
        }
        if (refusedRedirect_)
            return Fail(IPWORKS_ERR_HTTP_STATUS, "Redirect refused: " + statusLine_);
        if (statusCode_ >= 400)
            return Fail(IPWORKS_ERR_HTTP_STATUS,
                        std::string(TextOfResult(IPWORKS_ERR_HTTP_STATUS)) + ": " + statusLine_);
        // A GET fails unless it got the whole of what it asked; any method fails on a range it
        // never asked for. Another answer that was not taken (no content) leaves the local file.
        if (!answerTaken_ && (hop_.verb == "GET" || statusCode_ == kPartialContent))
            return Fail(IPWORKS_ERR_HTTP_STATUS, "Not the whole of what was asked: " + statusLine_);
        if (promisedLength_ >= 0 && downloaded_ != promisedLength_)
            return Fail(IPWORKS_ERR_BAD_REPLY, std::string(TextOfResult(IPWORKS_ERR_BAD_REPLY)) +
                                                   ": the body is not the length its Content-Range states");
        // The answer to an action carries no content when its body is empty: the local file
        // stays as it was. An empty file downloaded is the whole of an empty file.
        if (staged_.IsOpen() && hop_.verb != "GET" && downloaded_ == 0)
            staged_.Discard();
        // The file placed leaves unlocked, by its own descriptor before it takes the name.
        const int placed =
            staged_.IsOpen() ? LocalDownloadResult(staged_.Commit(true, true), IPWORKS_ERR_LOCAL_FILE) : 0;
        if (placed != 0)
            return Fail(placed, LocalDownloadText(placed, staged_));
        return 0;
    }

    int ResultOfCurl(CURL* easy, CURLcode code)
    {
        if (certificateRefused_)
            return IPWORKS_ERR_CERTIFICATE_REFUSED;
        long osError = 0;
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
        switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return connectedFired_ ? IPWORKS_ERR_TIMEOUT : IPWORKS_ERR_CONNECTION_TIMED_OUT;
        case CURLE_COULDNT_CONNECT:
            return ResultOfSocketErrno(static_cast<int>(osError), IPWORKS_ERR_CONNECTION_REFUSED);
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return ResultOfSocketErrno(static_cast<int>(osError), IPWORKS_ERR_CONNECTION_RESET);
        case CURLE_UNSUPPORTED_PROTOCOL:
            // The URL was checked before the request; once connected, this is an answer whose
            // first line is no HTTP status line.
            return connectedFired_ ? IPWORKS_ERR_BAD_REPLY : IPWORKS_ERR_BAD_URL;
        case CURLE_OUT_OF_MEMORY:
            // Curl refuses a header beyond its size limit with this code.
            return connectedFired_ && !finalResponse_ ? IPWORKS_ERR_BAD_REPLY : IPWORKS_ERR_OUT_OF_MEMORY;
        default:
            break;
        }
        for (const CurlResult& row : kCurlResults)
            if (row.code == code)
                return row.result;
        return IPWORKS_ERR_TRANSFER;
    }

    // --- events ------------------------------------------------------------------------------

    void FireConnected(IPWorksHTTPConnectedEvent& event)
    {
        if (connectedFired_)
            return;
        connectedFired_ = true;
        Fire(IPWORKS_HTTP_EVENT_CONNECTED, &event);
    }

    // The status code is libcurl's, which framed the answer; the line gives the reason. A line
    // that names another code than libcurl read (libcurl takes some it cannot read as 200) makes
    // the answer a protocol error, so that an error page is never taken for the answer.
    void OnHeadersComplete()
    {
        long code = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
        statusCode_ = static_cast<int>(code);
        StatusLineParts line = ReadStatusLine(statusLine_);
        if (line.version.empty())
            line.version = VersionOfAnswer();
        statusLine_ = StatusLineOf(line.version, line.code != 0 ? line.code : statusCode_, line.reason);
        if (line.code != statusCode_) {
            Refuse("the status line names " + std::to_string(line.code) + ", read as " + std::to_string(statusCode_));
            return;
        }
        if (statusCode_ >= 100 && statusCode_ < 200)
            return;  // an interim answer; the real one follows
        headEnded_ = true;
        if (OfferRedirect())
            return;
        finalResponse_ = true;
        const std::string conflict =
            SingletonHeaderConflict(HeaderValues("Content-Length"), HeaderCount("Content-Range"));
        if (!conflict.empty()) {
            Refuse(conflict);
            return;
        }
        const bool rangeAsked = !Text(IPWORKS_HTTP_PROP_RANGE).empty();
        if (rangeAsked && statusCode_ >= 200 && statusCode_ < 300 && statusCode_ != 206) {
            stop_ = Stop::Range;
            return;
        }
        expectedLength_ = ContentLength();
        TakeIfWhole(rangeAsked);
    }

    // The one place that decides whether a final answer is taken: only the whole of what was asked
    // replaces the local file and starts the transfer of the answer (the event a resumer waits
    // for), and only such an answer ends a GET as a success (ResultOfHop). Any other answer's body
    // is still reported, so that an error page can be read.
    void TakeIfWhole(bool rangeAsked)
    {
        const std::string contentRange = HeaderValue("Content-Range");
        const std::string localFile = hop_.verb == "HEAD" ? std::string() : Text(IPWORKS_HTTP_PROP_LOCAL_FILE);
        const bool wholeRule = hop_.verb == "GET" || !localFile.empty();
        answerTaken_ = IsWholeAnswer(hop_.verb, !localFile.empty(), statusCode_, rangeAsked, contentRange);
        if (!answerTaken_)
            return;
        // An unasked 206 is taken only as the whole representation, which its body must then be.
        if (statusCode_ == kPartialContent && !rangeAsked && wholeRule)
            promisedLength_ = WholeRangeLength(contentRange);
        if (!localFile.empty() && staged_.Open(localFile) != 0) {
            stop_ = Stop::LocalFile;
            return;
        }
        IPWorksHTTPStartTransferEvent event{IPWORKS_DIRECTION_FROM_SERVER};
        Fire(IPWORKS_HTTP_EVENT_START_TRANSFER, &event);
    }

    void Refuse(const std::string& why)
    {
        headEnded_ = true;
        protocolError_ = why;
        stop_ = Stop::Protocol;
    }

    std::string VersionOfAnswer() const
    {
        long version = 0;
        curl_easy_getinfo(easy_, CURLINFO_HTTP_VERSION, &version);
        return version == CURL_HTTP_VERSION_1_0 ? "1.0" : "1.1";
    }

    // The values of a header in the final answer's head as libcurl counted them.
    std::vector<std::string> HeaderValues(const char* name) const
    {
        std::vector<std::string> values;
        curl_header* header = nullptr;
        if (curl_easy_header(easy_, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK)
            return values;
        const size_t amount = header->amount;
        for (size_t i = 0; i < amount; ++i)
            if (curl_easy_header(easy_, name, i, CURLH_HEADER, -1, &header) == CURLHE_OK)
                values.emplace_back(header->value);
        return values;
    }

    size_t HeaderCount(const char* name) const
    {
        curl_header* header = nullptr;
        return curl_easy_header(easy_, name, 0, CURLH_HEADER, -1, &header) == CURLHE_OK ? header->amount : 0;
    }

    // Offers a redirect answer to the sink; true when the hop ends here to follow it.
    bool OfferRedirect()
    {
        static constexpr int kRedirectCodes[] = {301, 302, 303, 307, 308};
        bool isRedirect = false;
        for (int code : kRedirectCodes)
            isRedirect = isRedirect || code == statusCode_;
        if (!isRedirect)
            return false;
        const std::string location = HeaderValue("Location");
        Origin origin;
        std::string target = location.empty() ? std::string() : ResolveURL(hop_.url, EncodeURL(location), &origin);
        int offered = Number(IPWORKS_HTTP_PROP_FOLLOW_REDIRECTS) == IPWORKS_HTTP_REDIRECT_NEVER ? 0 : 1;
        if (target.empty()) {
            // No http(s) target to follow (none given, a blank one, another scheme): a request that
            // follows redirects fails as for a refused one, so that the redirect page is never taken
            // for the answer.
            refusedRedirect_ = offered == 1;
            return false;
        }
        IPWorksHTTPRedirectEvent event{target.c_str(), offered};
        Fire(IPWORKS_HTTP_EVENT_REDIRECT, &event);
        if (SinkFailed()) {
            stop_ = Stop::Sink;
            return true;
        }
        if (!event.accept) {
            refusedRedirect_ = offered == 1;
            return false;
        }
        bool keepsMethod = statusCode_ == 307 || statusCode_ == 308;
        bool toGet = !keepsMethod && (statusCode_ == 303 ? hop_.verb != "HEAD" : hop_.verb == "POST");
        nextHop_.url = target;
        nextHop_.verb = toGet ? "GET" : hop_.verb;
        nextHop_.sendBody = hop_.sendBody && !toGet;
        nextHop_.sendCredentials = origin == origin_;
        stop_ = Stop::Redirect;
        return true;
    }

    std::string HeaderValue(const char* name) const
    {
        for (const auto& header : headers_)
            if (strcasecmp(header.first.c_str(), name) == 0)
                return header.second;
        return std::string();
    }

    int64_t ContentLength() const { return ContentLengthOf(HeaderValue("Content-Length")); }

    void KeepData(const char* data, size_t length)
    {
        int64_t limit = Number(IPWORKS_HTTP_PROP_TRANSFERRED_DATA_LIMIT) * 1024;
        if (limit <= 0 || static_cast<int64_t>(keptData_.size()) >= limit)
            return;
        size_t room = static_cast<size_t>(limit - static_cast<int64_t>(keptData_.size()));
        keptData_.append(data, std::min(room, length));
    }

    static int PercentOf(int64_t done, int64_t total)
    {
        if (total <= 0)
            return 0;
        return static_cast<int>(std::min<int64_t>(100, done * 100 / total));
    }

    // --- curl callbacks ----------------------------------------------------------------------

    static size_t OnHeaderLine(char* data, size_t size, size_t count, void* self)
    {
        auto* component = static_cast<HTTPComponent*>(self);
        component->OnHeadLine(std::string(data, size * count));
        if (component->SinkFailed() && component->stop_ == Stop::None)
            component->stop_ = Stop::Sink;
        return component->stop_ == Stop::None ? size * count : 0;
    }

    // One line of an answer's head. After the final answer's head has ended, lines are the
    // trailers of a chunked body: they never end a head again nor touch the answer.
    void OnHeadLine(const std::string& line)
    {
        headBytes_ += line.size();
        if (headBytes_ > kMostHeadBytes) {
            Refuse("the answer's headers pass " + std::to_string(kMostHeadBytes) + " bytes");
            return;
        }
        if (headEnded_)
            return;
        switch (KindOfHeaderLine(line)) {
        case HeaderLineKind::Status:
            statusLine_ = TrimHeaderText(line);
            headers_.clear();
            break;
        case HeaderLineKind::End:
            OnHeadersComplete();
            break;
        case HeaderLineKind::Continuation:
            if (!headers_.empty())
                headers_.back().second += " " + TrimHeaderText(line);
            break;
        case HeaderLineKind::Field: {
            std::string name;
            std::string value;
            SplitHeaderField(line, name, value);
            headers_.emplace_back(name, value);
            break;
        }
        case HeaderLineKind::Other:
            break;
        }
    }

    static size_t OnBodyData(char* data, size_t size, size_t count, void* self)
    {
        auto* component = static_cast<HTTPComponent*>(self);
        size_t length = size * count;
        if (component->stop_ != Stop::None || component->interrupted_)
            return 0;
        if (!component->finalResponse_)
            return length;
        component->downloaded_ += static_cast<int64_t>(length);
        component->KeepData(data, length);
        if (component->staged_.IsOpen() && component->staged_.Write(data, length) != 0) {
            component->stop_ = Stop::LocalFile;
            return 0;
        }
        IPWorksHTTPTransferEvent event{IPWORKS_DIRECTION_FROM_SERVER, component->downloaded_,
                                       PercentOf(component->downloaded_, component->expectedLength_),
                                       reinterpret_cast<const unsigned char*>(data), static_cast<int>(length)};
        component->Fire(IPWORKS_HTTP_EVENT_TRANSFER, &event);
        if (component->SinkFailed()) {
            component->stop_ = Stop::Sink;
            return 0;
        }
        return length;
    }

    static size_t OnBodyRead(char* out, size_t size, size_t count, void* self)
    {
        auto* component = static_cast<HTTPComponent*>(self);
        if (component->interrupted_ || component->SinkFailed())
            return CURL_READFUNC_ABORT;
        if (!component->uploadStarted_) {
            component->uploadStarted_ = true;
            IPWorksHTTPStartTransferEvent event{IPWORKS_DIRECTION_TO_SERVER};
            component->Fire(IPWORKS_HTTP_EVENT_START_TRANSFER, &event);
        }
        long read = component->body_.Read(out, size * count);
        if (read < 0)
            return CURL_READFUNC_ABORT;
        if (read > 0) {
            IPWorksHTTPTransferEvent event{IPWORKS_DIRECTION_TO_SERVER, component->body_.Position(),
                                           PercentOf(component->body_.Position(), component->body_.Size()),
                                           reinterpret_cast<const unsigned char*>(out), static_cast<int>(read)};
            component->Fire(IPWORKS_HTTP_EVENT_TRANSFER, &event);
        }
        if (component->SinkFailed()) {
            component->stop_ = Stop::Sink;
            return CURL_READFUNC_ABORT;
        }
        return static_cast<size_t>(read);
    }

    static int OnBodySeek(void* self, curl_off_t offset, int origin)
    {
        auto* component = static_cast<HTTPComponent*>(self);
        // Curl only ever rewinds the body to send it again.
        if (offset != 0 || origin != SEEK_SET || !component->body_.Rewind())
            return CURL_SEEKFUNC_CANTSEEK;
        component->uploadStarted_ = false;
        return CURL_SEEKFUNC_OK;
    }

    static int OnConnected(void* self, char*, char*, int, int)
    {
        auto* component = static_cast<HTTPComponent*>(self);
        // Runs before every request libcurl sends, a second one after an authentication
        // challenge too: the head of its answer follows, where trailers never can.
        component->headEnded_ = false;
        component->headBytes_ = 0;
        IPWorksHTTPConnectedEvent event{0, "Connected"};
        component->FireConnected(event);
        return component->SinkFailed() ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t sendTotal, curl_off_t sent)
    {
        auto* component = static_cast<HTTPComponent*>(self);
        if (component->hopForm_ && sent > component->formSent_)
            component->ReportFormSent(sent, sendTotal);
        return component->interrupted_ || component->SinkFailed() ? 1 : 0;
    }

    // A form's pieces are read by curl itself, so its sending is reported from the progress.
    void ReportFormSent(int64_t sent, int64_t total)
    {
        formSent_ = sent;
        IPWorksHTTPTransferEvent event{IPWORKS_DIRECTION_TO_SERVER, sent, PercentOf(sent, total), nullptr, 0};
        Fire(IPWORKS_HTTP_EVENT_TRANSFER, &event);
    }

    static CURLcode OnTlsContext(CURL*, void* context, void* self)
    {
        auto* tls = static_cast<SSL_CTX*>(context);
        auto* component = static_cast<HTTPComponent*>(self);
        if (!component->trustedCAFile_.empty() &&
            X509_STORE_load_file(SSL_CTX_get_cert_store(tls), component->trustedCAFile_.c_str()) != 1)
            return CURLE_SSL_CACERT_BADFILE;
        SSL_CTX_set_cert_verify_callback(tls, &HTTPComponent::OnVerifyChain, component);
        return CURLE_OK;
    }

    // Verifies the server's chain and name, then lets the sink decide; runs once per handshake.
    static int OnVerifyChain(X509_STORE_CTX* store, void* self)
    {
        auto* component = static_cast<HTTPComponent*>(self);
        IPWorksHTTPConnectedEvent connected{0, "Connected"};
        component->FireConnected(connected);
        if (component->SinkFailed())
            return 0;
        Origin origin;
        ResolveURL(std::string(), component->hop_.url, &origin);
        ServerCertificate certificate = CheckServerCertificate(store, origin.host);
        return OfferServerCertificate<IPWorksHTTPSSLServerAuthenticationEvent>(
            store, certificate, [component](auto& event) {
                component->Fire(IPWORKS_HTTP_EVENT_SSL_SERVER_AUTHENTICATION, &event);
                const bool refused = component->SinkFailed() || !event.accept;
                if (refused)
                    component->certificateRefused_ = true;
                return !refused;
            });
    }

    HTTPFormBody* form_;  // null: POST sends property 34 or the attached file
    bool encodeURL_ = true;
    std::string trustedCAFile_;

    // State of the running request.
    std::atomic<bool> interrupted_{false};
    std::mutex multiMutex_;
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;  // of the running hop
    Origin origin_;
    Hop hop_;
    Hop nextHop_;
    Stop stop_ = Stop::None;
    RequestBody body_;
    LocalDownload staged_;
    bool connectedFired_ = false;
    bool certificateRefused_ = false;
    bool finalResponse_ = false;
    bool answerTaken_ = false;     // the final answer is the whole of what was asked
    int64_t promisedLength_ = -1;  // the body length an unasked whole 206 states
    bool refusedRedirect_ = false;
    bool uploadStarted_ = false;
    int64_t downloaded_ = 0;
    curl_mime* hopForm_ = nullptr;
    int64_t formSent_ = 0;
    int64_t expectedLength_ = -1;
    int statusCode_ = 0;
    bool headEnded_ = false;  // the final answer's head has ended; later lines are trailers
    size_t headBytes_ = 0;
    std::string protocolError_;

    // The last answer.
    std::string statusLine_;
    NamedValues headers_;
    std::string keptData_;
};

}  // namespace

std::unique_ptr<Component> CreateHTTPComponent(IPWorksEventSink sink, void* context)
{
    return std::make_unique<HTTPComponent>(sink, context);
}

std::unique_ptr<Component> CreateFormSendingHTTPComponent(IPWorksEventSink sink, void* context, HTTPFormBody* form)
{
    return std::make_unique<HTTPComponent>(sink, context, form);
}

}  // namespace ipworks
