// Tests of the HTTP component stand-in against real servers on loopback: event order, redirects,
// certificates, error statuses and ranges, interrupt from another thread, exceptions in the sink,
// and the scripted fake.
#include "tests/network/support/fake/IPWorksFake.h"
#include "compat/ipworks/IPWorksHTTP.h"
#include "tests/network/support/NginxServer.h"
#include "tests/network/support/ScriptedHttpServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

using networktest::CertificateKind;
using networktest::NginxServer;
using networktest::ScriptedHttpServer;

namespace {

// What the sink saw during requests, and how it answers.
struct Recorder {
    std::vector<int> ids;
    std::vector<int> directions;  // of StartTransfer and Transfer, in order
    std::string received;         // data from the server
    std::vector<std::string> redirects;
    std::vector<int> offeredAccept;
    std::vector<std::string> certificateStatus;
    std::string certificateSubject;
    int certificateLength = 0;
    std::vector<int> errors;
    std::vector<int> connected;
    int redirectsAllowed = 1000;
    bool acceptAnyCertificate = false;
    std::function<void(int id)> hook;  // runs first for every event; may throw
};

int RecordingSink(void* context, int id, void* params)
{
    auto& r = *static_cast<Recorder*>(context);
    r.ids.push_back(id);
    if (r.hook)
        r.hook(id);
    switch (id) {
    case IPWORKS_HTTP_EVENT_CONNECTED:
        r.connected.push_back(static_cast<IPWorksHTTPConnectedEvent*>(params)->statusCode);
        break;
    case IPWORKS_HTTP_EVENT_ERROR:
        r.errors.push_back(static_cast<IPWorksHTTPErrorEvent*>(params)->errorCode);
        break;
    case IPWORKS_HTTP_EVENT_REDIRECT: {
        auto* event = static_cast<IPWorksHTTPRedirectEvent*>(params);
        r.redirects.push_back(event->location);
        r.offeredAccept.push_back(event->accept);
        if (r.redirectsAllowed-- <= 0)
            event->accept = 0;
        break;
    }
    case IPWORKS_HTTP_EVENT_SSL_SERVER_AUTHENTICATION: {
        auto* event = static_cast<IPWorksHTTPSSLServerAuthenticationEvent*>(params);
        r.certificateStatus.push_back(event->status);
        r.certificateSubject = event->subject;
        r.certificateLength = event->certificateLength;
        if (r.acceptAnyCertificate)
            event->accept = 1;
        break;
    }
    case IPWORKS_HTTP_EVENT_START_TRANSFER:
        r.directions.push_back(static_cast<IPWorksHTTPStartTransferEvent*>(params)->direction);
        break;
    case IPWORKS_HTTP_EVENT_TRANSFER: {
        auto* event = static_cast<IPWorksHTTPTransferEvent*>(params);
        r.directions.push_back(event->direction);
        if (event->direction == IPWORKS_DIRECTION_FROM_SERVER)
            r.received.append(reinterpret_cast<const char*>(event->data), static_cast<size_t>(event->length));
        break;
    }
    default:
        break;
    }
    return 0;
}

// One component with its recorder.
class Http {
public:
    Http() : handle_(IPWorks_HTTP_Create(&RecordingSink, &recorder)) {}
    ~Http() { IPWorks_HTTP_Destroy(handle_); }
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    int SetText(int property, const std::string& text)
    {
        return IPWorks_HTTP_Set(handle_, property, 0, text.c_str(), 0);
    }
    int SetBytes(int property, const std::string& bytes)
    {
        return IPWorks_HTTP_Set(handle_, property, 0, bytes.data(), static_cast<int>(bytes.size()));
    }
    int SetInt(int property, int value) { return IPWorks_HTTP_Set(handle_, property, 0, IPWorksIntValue(value), 0); }
    std::string Text(int property, int index = 0)
    {
        int length = 0;
        auto* text = static_cast<const char*>(IPWorks_HTTP_Get(handle_, property, index, &length, nullptr));
        return text ? std::string(text, static_cast<size_t>(length)) : std::string();
    }
    int Int(int property) { return IPWorksIntOf(IPWorks_HTTP_Get(handle_, property, 0, nullptr, nullptr)); }
    int Run(int method, const std::string& url = "")
    {
        void* params[] = {const_cast<char*>(url.c_str())};
        int lengths[] = {0};
        return IPWorks_HTTP_Do(handle_, method, 1, params, lengths);
    }
    int Config(const std::string& text) { return Run(IPWORKS_HTTP_METHOD_CONFIG, text); }
    std::string LastError() { return IPWorks_HTTP_GetLastError(handle_); }
    int LastErrorCode() { return IPWorks_HTTP_GetLastErrorCode(handle_); }
    std::string Header(const std::string& name)
    {
        for (int i = 0; i < Int(IPWORKS_HTTP_PROP_HEADER_COUNT); ++i)
            if (Text(IPWORKS_HTTP_PROP_HEADER_NAME, i) == name)
                return Text(IPWORKS_HTTP_PROP_HEADER_VALUE, i);
        return std::string();
    }

    Recorder recorder;

private:
    IPWorksHTTP* handle_;
};

class IPWorksHTTPTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        nginx = new NginxServer();
        scripted = new ScriptedHttpServer();
    }
    static void TearDownTestSuite()
    {
        delete nginx;
        delete scripted;
    }
    void SetUp() override
    {
        ASSERT_TRUE(nginx->IsRunning()) << nginx->Why();
        ASSERT_TRUE(scripted->IsRunning());
    }
    static NginxServer* nginx;
    static ScriptedHttpServer* scripted;
};

NginxServer* IPWorksHTTPTest::nginx = nullptr;
ScriptedHttpServer* IPWorksHTTPTest::scripted = nullptr;

std::string Repeat(size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace

TEST_F(IPWorksHTTPTest, GetRaisesConnectedThenStartTransferThenTheBodyInPieces)
{
    std::string file = Repeat(300000);
    nginx->WriteFile("big.bin", file);
    Http http;
    ASSERT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, nginx->Url("/big.bin")), 0) << http.LastError();
    EXPECT_EQ(http.recorder.received, file);
    ASSERT_GE(http.recorder.ids.size(), 3u);
    EXPECT_EQ(http.recorder.ids[0], IPWORKS_HTTP_EVENT_CONNECTED);
    EXPECT_EQ(http.recorder.ids[1], IPWORKS_HTTP_EVENT_START_TRANSFER);
    for (size_t i = 2; i < http.recorder.ids.size(); ++i)
        EXPECT_EQ(http.recorder.ids[i], IPWORKS_HTTP_EVENT_TRANSFER);
    EXPECT_EQ(http.recorder.connected, std::vector<int>{0});
    EXPECT_EQ(http.Text(IPWORKS_HTTP_PROP_STATUS_LINE), "HTTP/1.1 200 OK");
    EXPECT_EQ(http.Header("Content-Length"), "300000");
    EXPECT_EQ(http.LastErrorCode(), 0);
}

TEST_F(IPWorksHTTPTest, PostSendsBodyContentTypeAndHeadersBeforeTheAnswerArrives)
{
    Http http;
    http.SetBytes(IPWORKS_HTTP_PROP_POST_DATA, "{\"a\":1}");
    http.SetBytes(IPWORKS_HTTP_PROP_CONTENT_TYPE, "application/json");
    http.SetBytes(IPWORKS_HTTP_PROP_OTHER_HEADERS, "X-One: 1\r\nX-Two: 2\n");
    ASSERT_EQ(http.Run(IPWORKS_HTTP_METHOD_POST, scripted->Url("/echo")), 0) << http.LastError();
    const std::string& echo = http.recorder.received;
    EXPECT_NE(echo.find("\"method\": \"POST\""), std::string::npos) << echo;
    EXPECT_NE(echo.find("\"body\": \"{\\\"a\\\":1}\""), std::string::npos) << echo;
    EXPECT_NE(echo.find("\"Content-Type\": \"application/json\""), std::string::npos) << echo;
    EXPECT_NE(echo.find("\"X-Two\": \"2\""), std::string::npos) << echo;
    std::vector<int> directions = http.recorder.directions;
    ASSERT_GE(directions.size(), 4u);
    EXPECT_EQ(directions.front(), IPWORKS_DIRECTION_TO_SERVER);
    EXPECT_EQ(directions.back(), IPWORKS_DIRECTION_FROM_SERVER);
}

TEST_F(IPWorksHTTPTest, RedirectsAreOfferedOneAtATimeAndTheSinkDecides)
{
    struct Case {
        const char* path;
        int policy;
        int allowed;
        int result;
        size_t offered;
        const char* status;
        const char* body;
    };
    const Case cases[] = {
        {"/redirect/3", IPWORKS_HTTP_REDIRECT_FOLLOW, 1000, 0, 3, "HTTP/1.1 200 OK", "arrived"},
        // The eleventh redirect of a loop is refused and the request ends with an error status.
        {"/redirect-loop", IPWORKS_HTTP_REDIRECT_FOLLOW, 10, IPWORKS_ERR_HTTP_STATUS, 11, "HTTP/1.1 302 Found", "loop"},
        // Without following, a GET ends with the redirect answer, which is not what it asked for;
        // its page is still reported.
        {"/redirect/1", IPWORKS_HTTP_REDIRECT_NEVER, 1000, IPWORKS_ERR_HTTP_STATUS, 1, "HTTP/1.1 302 Found", ""},
        // Only http and https targets are offered; following, another target fails as refused.
        {"/redirect-to?url=ftp://127.0.0.1/x", IPWORKS_HTTP_REDIRECT_FOLLOW, 1000, IPWORKS_ERR_HTTP_STATUS, 0,
         "HTTP/1.1 302 Found", "moved"},
        {"/redirect-to?url=file:///etc/passwd", IPWORKS_HTTP_REDIRECT_NEVER, 1000, IPWORKS_ERR_HTTP_STATUS, 0,
         "HTTP/1.1 302 Found", "moved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Http http;
        http.recorder.redirectsAllowed = c.allowed;
        http.SetInt(IPWORKS_HTTP_PROP_FOLLOW_REDIRECTS, c.policy);
        EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, scripted->Url(c.path)), c.result) << http.LastError();
        EXPECT_EQ(http.recorder.redirects.size(), c.offered);
        for (int accept : http.recorder.offeredAccept)
            EXPECT_EQ(accept, c.policy == IPWORKS_HTTP_REDIRECT_FOLLOW ? 1 : 0);
        EXPECT_EQ(http.Text(IPWORKS_HTTP_PROP_STATUS_LINE), c.status);
        EXPECT_EQ(http.recorder.received, c.body);
    }
}

TEST_F(IPWorksHTTPTest, RedirectKeepsCredentialsOnTheSameHostOnlyAndChangesMethodsAsHttpSays)
{
    struct Case {
        std::string target;
        int code;
        bool credentialsArrive;
        const char* method;
    };
    const Case cases[] = {
        {scripted->Url("/echo"), 302, true, "GET"},
        {scripted->OtherHostUrl("/echo"), 302, false, "GET"},
        {scripted->OtherHostUrl("/echo"), 307, false, "POST"},
        {scripted->Url("/echo"), 303, true, "GET"},
        {scripted->Url("/echo"), 308, true, "POST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " " + std::to_string(c.code));
        Http http;
        http.SetInt(IPWORKS_HTTP_PROP_FOLLOW_REDIRECTS, IPWORKS_HTTP_REDIRECT_FOLLOW);
        http.SetText(IPWORKS_HTTP_PROP_USER, "user");
        http.SetText(IPWORKS_HTTP_PROP_PASSWORD, "secret");
        http.SetBytes(IPWORKS_HTTP_PROP_OTHER_HEADERS, "Cookie: session=1\r\nX-Kept: yes");
        http.SetBytes(IPWORKS_HTTP_PROP_POST_DATA, "payload");
        std::string url = scripted->Url("/redirect-to?code=" + std::to_string(c.code) + "&url=" + c.target);
        ASSERT_EQ(http.Run(IPWORKS_HTTP_METHOD_POST, url), 0) << http.LastError();
        const std::string& echo = http.recorder.received;
        EXPECT_EQ(echo.find("Authorization") != std::string::npos, c.credentialsArrive) << echo;
        EXPECT_EQ(echo.find("session=1") != std::string::npos, c.credentialsArrive) << echo;
        EXPECT_NE(echo.find("\"X-Kept\": \"yes\""), std::string::npos) << echo;
        EXPECT_NE(echo.find(std::string("\"method\": \"") + c.method + "\""), std::string::npos) << echo;
        EXPECT_EQ(echo.find("payload") != std::string::npos, std::string(c.method) == "POST") << echo;
    }
}

TEST_F(IPWorksHTTPTest, ServerCertificatesAreVerifiedAndTheSinkMayAcceptARejectedOne)
{
    struct Case {
        CertificateKind kind;
        bool trustCa;
        bool sinkAccepts;
        const char* status;  // the start of the status text the event reports
        int result;
    };
    const Case cases[] = {
        {CertificateKind::Valid, true, false, "OK", 0},
        {CertificateKind::Valid, false, false, "unable to get local issuer certificate",
         IPWORKS_ERR_CERTIFICATE_REFUSED},
        {CertificateKind::WrongHost, true, false, "hostname mismatch", IPWORKS_ERR_CERTIFICATE_REFUSED},
        {CertificateKind::Expired, true, false, "certificate has expired", IPWORKS_ERR_CERTIFICATE_REFUSED},
        {CertificateKind::SelfSigned, true, false, "self-signed certificate", IPWORKS_ERR_CERTIFICATE_REFUSED},
        {CertificateKind::SelfSigned, false, true, "self-signed certificate", 0},
        {CertificateKind::WrongHost, true, true, "hostname mismatch", 0},
    };
    nginx->WriteFile("tls.txt", "secret page");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(networktest::CertificateStem(c.kind)) + (c.trustCa ? " trusted CA" : "") +
                     (c.sinkAccepts ? " sink accepts" : ""));
        Http http;
        if (c.trustCa) {
            ASSERT_EQ(http.Config("TrustedCAFile=" + nginx->CaFile()), 0);
        }
        http.recorder.acceptAnyCertificate = c.sinkAccepts;
        EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, nginx->HttpsUrl(c.kind, "/tls.txt")), c.result) << http.LastError();
        ASSERT_EQ(http.recorder.certificateStatus.size(), 1u);
        EXPECT_EQ(http.recorder.certificateStatus[0].rfind(c.status, 0), 0u) << http.recorder.certificateStatus[0];
        EXPECT_GT(http.recorder.certificateLength, 100);
        EXPECT_NE(http.recorder.certificateSubject.find("CN="), std::string::npos);
        EXPECT_EQ(http.recorder.received, c.result == 0 ? "secret page" : "");
        // The connection is reported before the certificate is.
        EXPECT_EQ(http.recorder.ids.at(0), IPWORKS_HTTP_EVENT_CONNECTED);
        EXPECT_EQ(http.recorder.ids.at(1), IPWORKS_HTTP_EVENT_SSL_SERVER_AUTHENTICATION);
    }
}

TEST_F(IPWorksHTTPTest, ErrorStatusDeliversTheBodyAndEndsWith151)
{
    for (int code : {500, 503, 404}) {
        SCOPED_TRACE(code);
        Http http;
        http.SetBytes(IPWORKS_HTTP_PROP_POST_DATA, "{}");
        EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_POST, scripted->Url("/status/" + std::to_string(code))),
                  IPWORKS_ERR_HTTP_STATUS);
        EXPECT_EQ(http.recorder.received, "{\"error\":\"scripted\"}");
        EXPECT_EQ(http.Text(IPWORKS_HTTP_PROP_STATUS_LINE).substr(0, 12), "HTTP/1.1 " + std::to_string(code));
        EXPECT_EQ(http.recorder.errors, std::vector<int>{IPWORKS_ERR_HTTP_STATUS});
        EXPECT_EQ(http.LastErrorCode(), IPWORKS_ERR_HTTP_STATUS);
    }
}

TEST_F(IPWorksHTTPTest, RangeIsHonouredOrRefusedWith155BeforeAnyByteIsWritten)
{
    std::string file = Repeat(1000);
    nginx->WriteFile("range.bin", file);
    networktest::PrivateFolder folder("brivel-range");
    std::string localFile = folder.File("local.bin");
    {
        Http http;
        http.SetText(IPWORKS_HTTP_PROP_RANGE, "400-");
        ASSERT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, nginx->Url("/range.bin")), 0) << http.LastError();
        EXPECT_EQ(http.recorder.received, file.substr(400));
        EXPECT_EQ(http.Text(IPWORKS_HTTP_PROP_STATUS_LINE), "HTTP/1.1 206 Partial Content");
    }
    {
        std::ofstream(localFile) << "kept";
        Http http;
        http.SetText(IPWORKS_HTTP_PROP_RANGE, "400-");
        http.SetText(IPWORKS_HTTP_PROP_LOCAL_FILE, localFile);
        EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, scripted->Url("/ignore-range/1000")),
                  IPWORKS_ERR_RANGE_NOT_SUPPORTED);
        EXPECT_EQ(http.recorder.received, "");
        EXPECT_EQ(http.recorder.directions, std::vector<int>{});
        EXPECT_EQ(ReadWholeFile(localFile), "kept");
    }
}

// The replacement also keeps the file's permissions: a private file stays private.
TEST_F(IPWorksHTTPTest, LocalFileIsReplacedOnlyByACompleteSuccessfulBody)
{
    networktest::PrivateFolder folder("brivel-local");
    std::string localFile = folder.File("local.bin");
    std::ofstream(localFile) << "old";
    ASSERT_EQ(chmod(localFile.c_str(), 0600), 0);
    Http http;
    http.SetText(IPWORKS_HTTP_PROP_LOCAL_FILE, localFile);
    EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, scripted->Url("/status/500")), IPWORKS_ERR_HTTP_STATUS);
    EXPECT_EQ(ReadWholeFile(localFile), "old");
    EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, scripted->Url("/bytes/5000")), 0) << http.LastError();
    EXPECT_EQ(ReadWholeFile(localFile), networktest::ScriptedBodyBytes(5000));
    struct stat info {};
    ASSERT_EQ(stat(localFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1) << "no temporary is left";
}

TEST_F(IPWorksHTTPTest, StatusLineWithoutReasonPhraseIsAccepted)
{
    Http http;
    ASSERT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, scripted->Url("/no-reason")), 0) << http.LastError();
    EXPECT_EQ(http.Text(IPWORKS_HTTP_PROP_STATUS_LINE), "HTTP/1.1 200");
    EXPECT_EQ(http.recorder.received, "no reason");
}

// A GET of a scripted answer into a local file that held "OLD": the result, and the file after it.
struct GetIntoFile {
    int result;
    std::string file;
};

GetIntoFile GetOverOld(Http& http, const std::string& url)
{
    networktest::PrivateFolder folder("brivel-answer");
    const std::string localFile = folder.File("local.bin");
    std::ofstream(localFile) << "OLD";
    http.SetText(IPWORKS_HTTP_PROP_LOCAL_FILE, localFile);
    const int result = http.Run(IPWORKS_HTTP_METHOD_GET, url);
    http.SetText(IPWORKS_HTTP_PROP_LOCAL_FILE, "");
    return {result, ReadWholeFile(localFile)};
}

// Trailer lines of a chunked answer come after its head has ended: a line of a blank or a tab
// never ends the head again (which reopened the local file), and no trailer joins the headers.
TEST_F(IPWorksHTTPTest, TrailersOfAChunkedAnswerNeverTouchItsHeadOrBody)
{
    for (const char* trailer : {" ", "\t", "X-Note: text", "\t\t "}) {
        Http http;
        const GetIntoFile got = GetOverOld(http, scripted->Url(networktest::RawAnswerPath(
                                                     std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                                                 "4\r\nBODY\r\n0\r\n") +
                                                     trailer + "\r\n\r\n")));
        EXPECT_EQ(got.result, 0) << http.LastError();
        EXPECT_EQ(got.file, "BODY") << "trailer [" << trailer << "]";
        EXPECT_EQ(http.Int(IPWORKS_HTTP_PROP_HEADER_COUNT), 1) << "trailer [" << trailer << "]";
        EXPECT_EQ(http.Text(IPWORKS_HTTP_PROP_STATUS_LINE), "HTTP/1.1 200 OK");
    }
}

// The status code is the one libcurl framed the answer by; a line that names another code than
// libcurl read fails as a malformed answer. Either way an error page never replaces the local file,
// a PUT fails, and the status line reads the code the server sent.
TEST_F(IPWorksHTTPTest, TheStatusIsLibcurlsAndAnErrorPageIsNeverTheAnswer)
{
    const struct {
        const char* line;
        int result;
        const char* reads;
    } kCases[] = {
        {"http/1.1 500 Boom", IPWORKS_ERR_BAD_REPLY, "HTTP/1.1 500 Boom"},
        {"HTTP/1.1 500Boom", IPWORKS_ERR_HTTP_STATUS, "HTTP/1.1 500 Boom"},
        {"http/1.1 404 Nope", IPWORKS_ERR_BAD_REPLY, "HTTP/1.1 404 Nope"},
        {"HTTP/1.1 OK", IPWORKS_ERR_BAD_REPLY, ""},
        {"HTTP/1.1 404", IPWORKS_ERR_HTTP_STATUS, "HTTP/1.1 404"},
        {"HTTP/1.0 200 Fine", 0, "HTTP/1.0 200 Fine"},
        {"HTTP/1.1 201", 0, "HTTP/1.1 201"},
    };
    for (const auto& c : kCases) {
        const std::string answer =
            networktest::RawAnswerPath(std::string(c.line) + "\r\nContent-Length: 4\r\n\r\nBODY");
        Http http;
        const GetIntoFile got = GetOverOld(http, scripted->Url(answer));
        EXPECT_EQ(got.result, c.result) << c.line;
        EXPECT_EQ(got.file, c.result == 0 ? "BODY" : "OLD") << c.line;
        EXPECT_EQ(http.Text(IPWORKS_HTTP_PROP_STATUS_LINE), c.reads) << c.line;
        http.SetBytes(IPWORKS_HTTP_PROP_POST_DATA, "data");
        EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_PUT, scripted->Url(answer)), c.result) << c.line;
    }
}

// A request libcurl sends again (a Digest challenge answered) reads the head of the second answer,
// which the first answer's end does not close off as a trailer.
TEST_F(IPWorksHTTPTest, TheAnswerToARequestSentAgainIsTheAnswer)
{
    Http http;
    http.SetInt(IPWORKS_HTTP_PROP_AUTH_SCHEME, IPWORKS_HTTP_AUTH_DIGEST);
    http.SetText(IPWORKS_HTTP_PROP_USER, "user");
    http.SetText(IPWORKS_HTTP_PROP_PASSWORD, "secret");
    const GetIntoFile got = GetOverOld(http, scripted->Url("/digest"));
    EXPECT_EQ(got.result, 0) << http.LastError();
    EXPECT_EQ(got.file, "signed in");
    EXPECT_EQ(http.Text(IPWORKS_HTTP_PROP_STATUS_LINE), "HTTP/1.1 200 OK");
}

// A Content-Range that comes twice, or Content-Length values that disagree, make the answer a
// protocol error before any of its body is taken; only the final answer's head counts.
TEST_F(IPWorksHTTPTest, SingletonHeadersThatComeTwiceFailTheAnswer)
{
    const struct {
        const char* what;
        const char* answer;
        int result;
    } kCases[] = {
        {"lengths disagree",
         "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-3/4\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\n"
         "BODYX",
         IPWORKS_ERR_BAD_REPLY},
        {"lengths agree",
         "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-3/4\r\nContent-Length: 4\r\nContent-Length: 4\r\n\r\n"
         "BODY",
         0},
        {"range twice",
         "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-3/4\r\nContent-Range: bytes 0-3/4\r\n"
         "Content-Length: 4\r\n\r\nBODY",
         IPWORKS_ERR_BAD_REPLY},
        {"range once", "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-3/4\r\nContent-Length: 4\r\n\r\nBODY", 0},
        {"length in an interim answer",
         "HTTP/1.1 100 Continue\r\nContent-Length: 9\r\nContent-Range: bytes 0-8/9\r\n\r\n"
         "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-3/4\r\nContent-Length: 4\r\n\r\nBODY",
         0},
    };
    for (const auto& c : kCases) {
        Http http;
        http.SetText(IPWORKS_HTTP_PROP_RANGE, "0-");
        const GetIntoFile got = GetOverOld(http, scripted->Url(networktest::RawAnswerPath(c.answer)));
        EXPECT_EQ(got.result, c.result) << c.what << ": " << http.LastError();
        EXPECT_EQ(got.file, c.result == 0 ? "BODY" : "OLD") << c.what;
    }
}

// A value bound for a request header that holds CR, LF or NUL is refused before any connection is
// made, for every property that becomes a header; the same values without them are sent.
TEST_F(IPWorksHTTPTest, HeaderValuesWithLineEndsOrNulAreRefusedBeforeAnythingIsSent)
{
    // Texts handed with their length arrive whole, NUL included.
    const struct {
        int property;
        const char* safe;
    } kProperties[] = {
        {IPWORKS_HTTP_PROP_CONTENT_TYPE, "text/plain"},
        {IPWORKS_HTTP_PROP_AUTHORIZATION, "Bearer token"},
        {IPWORKS_HTTP_PROP_USER, "user"},
        {IPWORKS_HTTP_PROP_PROXY_USER, "user"},
    };
    const std::string kInjected[] = {"a\r\nX-Injected: 1", "a\nX-Injected: 1", "a\rX-Injected: 1",
                                     std::string("a\0X-Injected: 1", 16)};
    for (const auto& p : kProperties) {
        for (const std::string& value : kInjected) {
            Http http;
            http.SetInt(IPWORKS_HTTP_PROP_AUTH_SCHEME, p.property == IPWORKS_HTTP_PROP_AUTHORIZATION
                                                           ? IPWORKS_HTTP_AUTH_PROPRIETARY
                                                           : IPWORKS_HTTP_AUTH_DIGEST);
            http.SetBytes(IPWORKS_HTTP_PROP_POST_DATA, "data");
            EXPECT_EQ(http.SetBytes(p.property, value), 0);
            EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_POST, scripted->Url("/echo")), IPWORKS_ERR_INVALID_VALUE)
                << p.property << " [" << value << "]";
            EXPECT_TRUE(http.recorder.connected.empty()) << p.property;
        }
    }
    for (const std::string& lines : {std::string("X-A: 1\rX-Injected: 1"), std::string("X-A: 1\0X-Injected: 1", 20)}) {
        Http http;
        http.SetBytes(IPWORKS_HTTP_PROP_OTHER_HEADERS, lines);
        EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, scripted->Url("/echo")), IPWORKS_ERR_INVALID_VALUE);
        EXPECT_TRUE(http.recorder.connected.empty());
    }
    Http http;
    http.SetBytes(IPWORKS_HTTP_PROP_OTHER_HEADERS, "X-A: 1\r\nX-B: 2\nX-C: 3");
    http.SetBytes(IPWORKS_HTTP_PROP_POST_DATA, "data");
    http.SetInt(IPWORKS_HTTP_PROP_AUTH_SCHEME, IPWORKS_HTTP_AUTH_DIGEST);
    for (const auto& p : kProperties)
        http.SetBytes(p.property, p.safe);
    ASSERT_EQ(http.Run(IPWORKS_HTTP_METHOD_POST, scripted->Url("/echo")), 0) << http.LastError();
    EXPECT_NE(http.recorder.received.find("\"X-C\": \"3\""), std::string::npos) << http.recorder.received;
    EXPECT_NE(http.recorder.received.find("\"Content-Type\": \"text/plain\""), std::string::npos);
}

// A head of many small headers ends as the protocol error, before libcurl's own cap ends it as a
// failed read.
TEST_F(IPWorksHTTPTest, AHeadOfManySmallHeadersIsAProtocolError)
{
    Http http;
    EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, scripted->Url("/many-headers/60000")), IPWORKS_ERR_BAD_REPLY)
        << http.LastError();
    EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, scripted->Url("/many-headers/1000")), 0) << http.LastError();
    EXPECT_EQ(http.Int(IPWORKS_HTTP_PROP_HEADER_COUNT), 1001);
}

TEST_F(IPWorksHTTPTest, FailuresGiveTheKitsResultCodesAndTheNextCallClearsTheError)
{
    struct Case {
        std::string url;
        int timeout;
        int result;
    };
    const networktest::LoopbackPort closed(networktest::LoopbackPort::Use::Closed);
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(closed.Port()) + "/", 60, IPWORKS_ERR_CONNECTION_REFUSED},
        {scripted->Url("/stall"), 1, IPWORKS_ERR_TIMEOUT},
        {scripted->Url("/close"), 60, IPWORKS_ERR_CONNECTION_DROPPED},
        {"ftp://127.0.0.1/file", 60, IPWORKS_ERR_BAD_URL},
        {scripted->Url("/garbage-status"), 60, IPWORKS_ERR_BAD_REPLY},
        {scripted->Url("/long-header/200000"), 60, IPWORKS_ERR_BAD_REPLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Http http;
        http.SetInt(IPWORKS_HTTP_PROP_TIMEOUT, c.timeout);
        EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, c.url), c.result);
        EXPECT_EQ(http.LastErrorCode(), c.result);
        EXPECT_FALSE(http.LastError().empty());
        EXPECT_EQ(http.recorder.errors, std::vector<int>{c.result});
        EXPECT_EQ(http.SetInt(IPWORKS_HTTP_PROP_TIMEOUT, 60), 0);
        EXPECT_EQ(http.LastError(), "");
    }
}

TEST_F(IPWorksHTTPTest, InterruptFromAnotherThreadEndsTheRequestPromptly)
{
    for (const char* path : {"/stall", "/slow/30"}) {
        SCOPED_TRACE(path);
        Http http;
        http.SetInt(IPWORKS_HTTP_PROP_TIMEOUT, 0);
        // The interrupt comes once the request is connected; one before the request is lost.
        std::atomic<bool> connected{false};
        http.recorder.hook = [&connected](int id) { connected = connected || id == IPWORKS_HTTP_EVENT_CONNECTED; };
        std::thread interrupter([&] {
            networktest::WaitUntil([&] { return connected.load(); }, 10000);
            http.Run(IPWORKS_HTTP_METHOD_INTERRUPT);
        });
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, scripted->Url(path)), IPWORKS_ERR_INTERRUPTED);
        interrupter.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST_F(IPWorksHTTPTest, ExceptionInTheSinkEndsTheRequestAndLeavesTheMethodCall)
{
    nginx->WriteFile("except.bin", Repeat(200000));
    struct Case {
        int throwAt;
        std::string url;
    };
    const Case cases[] = {
        {IPWORKS_HTTP_EVENT_TRANSFER, nginx->Url("/except.bin")},
        {IPWORKS_HTTP_EVENT_START_TRANSFER, nginx->Url("/except.bin")},
        {IPWORKS_HTTP_EVENT_CONNECTED, nginx->Url("/except.bin")},
        {IPWORKS_HTTP_EVENT_SSL_SERVER_AUTHENTICATION, nginx->HttpsUrl(CertificateKind::SelfSigned, "/except.bin")},
        {IPWORKS_HTTP_EVENT_REDIRECT, scripted->Url("/redirect/2")},
        {IPWORKS_HTTP_EVENT_ERROR, scripted->Url("/status/500")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.throwAt);
        Http http;
        http.SetInt(IPWORKS_HTTP_PROP_FOLLOW_REDIRECTS, IPWORKS_HTTP_REDIRECT_FOLLOW);
        int thrown = 0;
        http.recorder.hook = [&](int id) {
            if (id == c.throwAt && thrown++ == 0)
                throw std::runtime_error("from the sink");
        };
        EXPECT_THROW(http.Run(IPWORKS_HTTP_METHOD_GET, c.url), std::runtime_error);
        EXPECT_EQ(thrown, 1);
        // No event follows the one that threw, and the component serves the next request.
        EXPECT_EQ(http.recorder.ids.back(), c.throwAt);
        http.recorder = Recorder{};
        EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, nginx->Url("/except.bin")), 0) << http.LastError();
    }
}

TEST_F(IPWorksHTTPTest, ResetKeepsRedirectPolicyAndDataLimitAndForgetsTheRequest)
{
    Http http;
    http.SetInt(IPWORKS_HTTP_PROP_FOLLOW_REDIRECTS, IPWORKS_HTTP_REDIRECT_FOLLOW);
    http.SetText(IPWORKS_HTTP_PROP_URL, scripted->Url("/status/500"));
    http.SetBytes(IPWORKS_HTTP_PROP_POST_DATA, "x");
    EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET), IPWORKS_ERR_HTTP_STATUS);
    EXPECT_EQ(http.Text(IPWORKS_HTTP_PROP_TRANSFERRED_DATA), "{\"error\":\"scripted\"}");
    EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_RESET), 0);
    EXPECT_EQ(http.Int(IPWORKS_HTTP_PROP_FOLLOW_REDIRECTS), IPWORKS_HTTP_REDIRECT_FOLLOW);
    EXPECT_EQ(http.Text(IPWORKS_HTTP_PROP_URL), "");
    EXPECT_EQ(http.Text(IPWORKS_HTTP_PROP_POST_DATA), "");
    EXPECT_EQ(http.Text(IPWORKS_HTTP_PROP_STATUS_LINE), "");
    EXPECT_EQ(http.Int(IPWORKS_HTTP_PROP_PROXY_PORT), 8080);
    EXPECT_EQ(http.Int(IPWORKS_HTTP_PROP_TIMEOUT), 60);
    EXPECT_NE(http.SetText(IPWORKS_HTTP_PROP_STATUS_LINE, "HTTP/1.1 200 OK"), 0);
    EXPECT_NE(http.Config("NoSuchSetting=1"), 0);
}

TEST(IPWorksFake, ScriptedCallRaisesItsEventsReturnsItsResultAndRecordsTheCall)
{
    namespace fake = ipworks::fake;
    fake::Script script;
    script.Queue(IPWORKS_HTTP_METHOD_POST, fake::Step()
                                               .Raises(fake::Event::Redirect("http://elsewhere/", 1))
                                               .Status("HTTP/1.1 500 Internal Server Error")
                                               .Header("Content-Type", "application/json")
                                               .Body("{\"e\":1}")
                                               .Returns(IPWORKS_ERR_HTTP_STATUS, "HTTP protocol error"));
    {
        Http http;
        http.recorder.redirectsAllowed = 0;
        http.SetInt(IPWORKS_HTTP_PROP_PROXY_PORT, 8080);
        http.SetBytes(IPWORKS_HTTP_PROP_POST_DATA, "body");
        EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_POST, "http://service/transaction"), IPWORKS_ERR_HTTP_STATUS);
        EXPECT_EQ(http.LastError(), "HTTP protocol error");
        EXPECT_EQ(http.recorder.received, "{\"e\":1}");
        EXPECT_EQ(http.Text(IPWORKS_HTTP_PROP_STATUS_LINE), "HTTP/1.1 500 Internal Server Error");
        EXPECT_EQ(http.Header("Content-Type"), "application/json");
        // Nothing queued: the next call succeeds and does nothing.
        EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, "http://service/"), 0);
        EXPECT_EQ(http.LastError(), "");
    }
    std::vector<fake::Call> posts = script.CallsOf(IPWORKS_HTTP_METHOD_POST);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].params, std::vector<std::string>{"http://service/transaction"});
    EXPECT_EQ(posts[0].Text(IPWORKS_HTTP_PROP_POST_DATA), "body");
    EXPECT_EQ(posts[0].Number(IPWORKS_HTTP_PROP_PROXY_PORT), 8080);
    ASSERT_EQ(posts[0].events.size(), 3u);
    EXPECT_EQ(posts[0].events[0].accept, 0);  // the sink refused the redirect
    EXPECT_EQ(script.Created(), 1);
    EXPECT_EQ(script.Destroyed(), 1);
}

TEST(IPWorksFake, WaitingStepEndsWhenInterruptedFromAnotherThreadAndSinkExceptionsPass)
{
    namespace fake = ipworks::fake;
    fake::Script script;
    script.Queue(IPWORKS_HTTP_METHOD_GET, fake::Step().WaitsForInterrupt());
    script.Queue(IPWORKS_HTTP_METHOD_GET, fake::Step().Raises(fake::Event::SSLServerAuthentication("der", "expired")));
    Http http;
    std::thread interrupter([&] {
        networktest::WaitUntil([&] { return script.Waiting() > 0; }, 10000);
        http.Run(IPWORKS_HTTP_METHOD_INTERRUPT);
    });
    EXPECT_EQ(http.Run(IPWORKS_HTTP_METHOD_GET, "http://service/"), IPWORKS_ERR_INTERRUPTED);
    interrupter.join();
    EXPECT_EQ(script.Interrupts(), 1);
    http.recorder.hook = [](int id) {
        if (id == IPWORKS_HTTP_EVENT_SSL_SERVER_AUTHENTICATION)
            throw std::runtime_error("refused");
    };
    EXPECT_THROW(http.Run(IPWORKS_HTTP_METHOD_GET, "http://service/"), std::runtime_error);
}
