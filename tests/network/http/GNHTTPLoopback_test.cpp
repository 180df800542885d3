// Tests of the HTTP client against real servers on the loopback interface: nginx (files with Range,
// TLS with test certificates) and the scripted server (statuses, redirects, odd answers).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include "network/core/GNFactory.h"
#include "network/http/GNHTTP.h"
#include "network/http/GNIPWorksDepHTTPImp.h"
#include "network/http/GNIPWorksHTTPImp.h"
#include "base/core/GProgressDisplay.h"
#include "tests/network/support/NetworkTestSupport.h"
#include "tests/network/support/NginxServer.h"
#include "network/http/PNMacHTTPConnectionTestImp.h"
#include "tests/network/support/ScriptedHttpServer.h"
#include "tests/network/support/ServerProcess.h"
#include "tests/support/ExceptionAssertions.h"
#include "tests/support/ItemMetadata.h"
#include "tests/support/SharedFile.h"

using namespace network_test;
using networktest::CertificateKind;

namespace {

class LoopbackTest : public HTTPClientKitTest {
protected:
    // A client that downloads with resume records in the cache folder.
    static std::unique_ptr<GNHTTPImp> MakeResumingClient(const std::string& url, const TempFolder& cache)
    {
        auto client = MakeClient();
        client->SetURL(GString(url.c_str()));
        client->SetResume(true);
        client->SetResumeFolder(PathOf(cache.Path()));
        return client;
    }
};

using ScriptedServerTest = WithScriptedServer<LoopbackTest>;

class NginxTest : public LoopbackTest {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<networktest::NginxServer>();
        if (!server_->IsRunning())
            GTEST_SKIP() << server_->Why();
    }

    std::unique_ptr<networktest::NginxServer> server_;
};

// Base64 of a PEM certificate's body to its DER bytes.
std::string DerOfPem(const std::string& pem)
{
    const size_t begin = pem.find('\n', pem.find("-----BEGIN CERTIFICATE-----")) + 1;
    const size_t end = pem.find("-----END CERTIFICATE-----");
    return DecodeBase64(pem.substr(begin, end - begin));
}

uint64_t Checksum(const std::string& bytes)
{
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::vector<std::string> DownloadLeftovers(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

TEST_F(ScriptedServerTest, PostSendsTheBodyWithItsTypeOrNothing)
{
    GNHTTP http(false, true);
    http.SetTimeout(0);
    http.SetURL(Url("/echo"));
    http.SetRequestBody(GBuffer("{\"key\":\"value\"}"), GBuffer("application/json"));
    GBuffer response;
    http.Post(response, nullptr);
    std::string echo = BytesOf(response);
    EXPECT_NE(echo.find("\"method\": \"POST\""), std::string::npos) << echo;
    EXPECT_NE(echo.find("\"body\": \"{\\\"key\\\":\\\"value\\\"}\""), std::string::npos) << echo;
    EXPECT_NE(echo.find("\"Content-Type\": \"application/json\""), std::string::npos) << echo;

    GNHTTP empty(false, true);
    empty.SetURL(Url("/echo"));
    empty.Post(response, nullptr);
    echo = BytesOf(response);
    EXPECT_NE(echo.find("\"method\": \"POST\""), std::string::npos) << echo;
    EXPECT_NE(echo.find("\"body\": \"\""), std::string::npos) << echo;
    EXPECT_EQ(echo.find("application/json"), std::string::npos) << echo;
}

TEST_F(ScriptedServerTest, AnErrorStatusFailsAGetAndAPutButNotAPost)
{
    GNHTTP post(false, true);
    post.SetURL(Url("/status/500?body=%7B%22error%22%3A%22kept%22%7D"));
    GBuffer response;
    post.Post(response, nullptr);
    EXPECT_EQ(BytesOf(response), "{\"error\":\"kept\"}");
    const StatusLine status = StatusLineOf(post);
    EXPECT_EQ(status.code, 500);
    EXPECT_EQ(status.version, "1.1");

    GNHTTP get(false, true);
    get.SetURL(Url("/status/500"));
    EXPECT_EQ(CodeRaisedBy([&] { get.Get(response, nullptr); }), 10111145);
    EXPECT_EQ(BytesOf(response), "{\"error\":\"scripted\"}");

    auto put = MakeClient();
    put->SetURL(Url("/status/503"));
    put->SetRequestBody(GBuffer("data"), GBuffer("text/plain"));
    EXPECT_EQ(CodeRaisedBy([&] { put->Put(response, nullptr); }), 10111145);
    EXPECT_EQ(StatusOf(*put), 503);
}

// A reply that is not HTTP is the protocol error, for a POST too (it has no status to read).
TEST_F(ScriptedServerTest, AMalformedReplyIsTheHTTPProtocolError)
{
    for (const char* path : {"/garbage-status", "/long-header/200000", "/many-headers/60000"}) {
        GNHTTP http(false, true);
        http.SetURL(Url(path));
        GBuffer response;
        EXPECT_EQ(CodeRaisedBy([&] { http.Get(response, nullptr); }), 10111145) << path;
        EXPECT_EQ(CodeRaisedBy([&] { http.Post(response, nullptr); }), 10111145) << path;
    }
}

// With redirects followed, a redirect the client cannot follow fails the request; the redirect
// page never becomes the download. Without following, a GET fails as well (the redirect is not
// what it asked for) and its status reads the redirect.
TEST_F(ScriptedServerTest, ARedirectToAnotherSchemeFailsAndWritesNothing)
{
    for (const char* target : {"ftp%3A%2F%2F127.0.0.1%2Fx", "file%3A%2F%2F%2Fetc%2Fpasswd", "gopher%3A%2F%2Fh%2F"}) {
        TempFolder folder;
        const std::string created = folder / "new.html";
        const std::string kept = folder / "kept.html";
        WriteFile(kept, "old");
        auto client = MakeClient();
        client->SetFollowRedirects(true);
        client->SetURL(Url(std::string("/redirect-to?url=") + target));
        EXPECT_EQ(CodeRaisedBy([&] { client->DownloadToFile(PathOf(created), nullptr); }), 10111145) << target;
        EXPECT_EQ(CodeRaisedBy([&] { client->DownloadToFile(PathOf(kept), nullptr); }), 10111145) << target;
        EXPECT_FALSE(std::filesystem::exists(created)) << target;
        EXPECT_EQ(ReadFile(kept), "old") << target;
        GBuffer response;
        EXPECT_EQ(CodeRaisedBy([&] { client->Get(response, nullptr); }), 10111145) << target;

        client->SetFollowRedirects(false);
        EXPECT_EQ(CodeRaisedBy([&] { client->Get(response, nullptr); }), 10111145) << target;
        EXPECT_EQ(StatusOf(*client), 302) << target;
    }
}

// A body announced beyond what one buffer holds fails a GET into memory before it arrives; into a
// file the same announcement is no limit (the server then drops the connection).
TEST_F(ScriptedServerTest, ABodyBeyondWhatABufferHoldsFailsAnInMemoryGet)
{
    auto client = MakeClient();
    client->SetURL(Url("/huge-length/3000000000"));
    GBuffer response;
    EXPECT_EQ(CodeAndTextRaisedBy([&] { client->Get(response, nullptr); }),
              "40008 Memory full (open) or file won't fit (load)");
    EXPECT_TRUE(response.IsEmpty());
    TempFolder folder;
    EXPECT_EQ(CodeRaisedBy([&] { client->DownloadToFile(PathOf(folder / "huge.bin"), nullptr); }), 10111132);
    EXPECT_FALSE(std::filesystem::exists(folder / "huge.bin"));
}

// Status lines libcurl accepts in odd forms: an error page never replaces the local file, a PUT
// raises, and the status reads the code the server sent.
TEST_F(ScriptedServerTest, AnErrorPageUnderAnOddStatusLineIsNeverTheAnswer)
{
    const struct {
        const char* line;
        int32_t code;
    } kCases[] = {{"http/1.1 500 Boom", 500}, {"HTTP/1.1 500Boom", 500}, {"http/1.1 404 Nope", 404}};
    for (const auto& c : kCases) {
        const std::string path =
            networktest::RawAnswerPath(std::string(c.line) + "\r\nContent-Length: 10\r\n\r\nerror page");
        TempFolder folder;
        const std::string local = folder / "local.txt";
        WriteFile(local, "OLD");
        auto client = MakeClient();
        client->SetURL(Url(path));
        EXPECT_EQ(CodeRaisedBy([&] { client->DownloadToFile(PathOf(local), nullptr); }), 10111145) << c.line;
        EXPECT_EQ(ReadFile(local), "OLD") << c.line;
        EXPECT_EQ(StatusOf(*client), c.code) << c.line;
        client->SetRequestBody(GBuffer("data"), GBuffer("text/plain"));
        GBuffer response;
        EXPECT_EQ(CodeRaisedBy([&] { client->Put(response, nullptr); }), 10111145) << c.line;
        EXPECT_EQ(StatusOf(*client), c.code) << c.line;
    }
}

// A download takes only the whole of what it asked for: into memory and over a local file holding
// "OLD", every other final answer fails as the protocol error with the file untouched, and the
// status reads that answer. A plain POST of the same answer raises nothing unless the answer is
// malformed; a PUT raises for a malformed answer, an error status, no final answer, or a redirect
// it was to follow but cannot.
TEST_F(ScriptedServerTest, ADownloadTakesOnlyAWholeAnswerToWhatItAsked)
{
    constexpr int32_t kProtocol = 10111145;
    struct Case {
        std::string what;
        std::string answer;
        int32_t get;  // raised by Get and DownloadToFile
        int32_t status;
        int32_t post;
        int32_t put;
    };
    std::vector<Case> cases = {
        {"200", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nBODY", 0, 200, 0, 0},
        {"203", "HTTP/1.1 203 Changed\r\nContent-Length: 4\r\n\r\nBODY", 0, 203, 0, 0},
        {"304 to a conditional GET", "HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n", kProtocol, 304, 0, 0},
        {"204", "HTTP/1.1 204 No Content\r\n\r\n", kProtocol, 204, 0, 0},
        {"unasked 101", "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: x\r\n\r\n", kProtocol, 101,
         0, kProtocol},
        {"unasked 101 with a body", "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: x\r\n\r\nBODY",
         kProtocol, 101, 0, kProtocol},
        {"unasked 206 of a part",
         "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-3/100\r\nContent-Length: 4\r\n\r\nBODY", kProtocol, 206, 0, 0},
        {"unasked 206 of the whole",
         "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-3/4\r\nContent-Length: 4\r\n\r\nBODY", 0, 206, 0, 0},
        {"unasked 206 of the whole, longer body",
         "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-3/4\r\nTransfer-Encoding: chunked\r\n\r\n"
         "7\r\nBODYXYZ\r\n0\r\n\r\n",
         kProtocol, 206, 0, 0},
        {"Content-Length list that disagrees", "HTTP/1.1 200 OK\r\nContent-Length: 4, 7\r\n\r\nBODYXYZ", kProtocol, 200,
         kProtocol, kProtocol},
        {"Content-Length list that agrees", "HTTP/1.1 200 OK\r\nContent-Length: 4, 4\r\n\r\nBODY", 0, 200, 0, 0},
        {"Content-Length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 4x\r\n\r\nBODYXYZ", kProtocol, 200,
         kProtocol, kProtocol},
    };
    for (int code : {301, 302, 303, 307, 308}) {
        const std::string line = "HTTP/1.1 " + std::to_string(code) + " Moved\r\n";
        for (const char* location : {"", "Location: \r\n", "Location: \t \r\n"})
            cases.push_back({std::to_string(code) + (*location ? " with a blank Location" : " without Location"),
                             line + location + "Content-Length: 4\r\n\r\nPAGE", kProtocol, code, 0, kProtocol});
    }
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string local = folder / "local.txt";
        WriteFile(local, "OLD");
        auto client = MakeClient();
        client->SetFollowRedirects(true);
        client->SetOtherHeaders(GBuffer("If-None-Match: \"v1\""));
        client->SetURL(Url(networktest::RawAnswerPath(c.answer)));
        EXPECT_EQ(CodeRaisedBy([&] { client->DownloadToFile(PathOf(local), nullptr); }), c.get) << c.what;
        EXPECT_EQ(ReadFile(local), c.get == 0 ? "BODY" : "OLD") << c.what;
        EXPECT_EQ(StatusOf(*client), c.status) << c.what;
        EXPECT_EQ(DownloadLeftovers(folder.Path()), std::vector<std::string>{"local.txt"}) << c.what;
        GBuffer response;
        EXPECT_EQ(CodeRaisedBy([&] { client->Get(response, nullptr); }), c.get) << c.what;
        if (c.get == 0) {
            EXPECT_EQ(BytesOf(response), "BODY") << c.what;
        }
        EXPECT_EQ(StatusOf(*client), c.status) << c.what;
        EXPECT_EQ(CodeRaisedBy([&] { client->Post(response, nullptr); }), c.post) << c.what;
        EXPECT_EQ(StatusOf(*client), c.status) << c.what;
        client->SetRequestBody(GBuffer("data"), GBuffer("text/plain"));
        EXPECT_EQ(CodeRaisedBy([&] { client->Put(response, nullptr); }), c.put) << c.what;
        EXPECT_EQ(StatusOf(*client), c.status) << c.what;
    }
}

// Every method that writes its answer into a local file takes only a whole answer, as a GET does:
// a range nobody asked for fails (the plain POST reads it as a status, as it reads every failing
// answer) and leaves the file; an answer without content (204, 205, 304, an empty body) leaves the
// file as it was; a whole answer replaces it. An answer cut inside its head is no answer, for
// every method: it fails and states no status.
TEST_F(ScriptedServerTest, EveryMethodWithALocalFileTakesOnlyAWholeAnswer)
{
    constexpr int32_t kProtocol = 10111145;
    const struct {
        const char* what;
        const char* answer;
        int32_t raised;  // by PUT, DELETE and the multipart POST
        const char* file;
        bool byPlainPost;  // whether the plain POST raises it too
    } kAnswers[] = {
        {"unasked 206 of a part",
         "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-3/100\r\nContent-Length: 4\r\n\r\nBODY", kProtocol, "OLD",
         false},
        {"unasked 206 of the whole",
         "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-3/4\r\nContent-Length: 4\r\n\r\nBODY", 0, "BODY", false},
        {"204", "HTTP/1.1 204 No Content\r\n\r\n", 0, "OLD", false},
        {"205", "HTTP/1.1 205 Reset Content\r\nContent-Length: 0\r\n\r\n", 0, "OLD", false},
        {"304", "HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n", 0, "OLD", false},
        {"200 without content", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0, "OLD", false},
        {"200", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nBODY", 0, "BODY", false},
        {"cut inside its head", "HTTP/1.1 200 OK\r\nContent-Len", kProtocol, "OLD", true},
    };
    const struct {
        const char* method;
        bool multipart;
        std::function<void(GNHTTPImp&, GBuffer&)> run;
        bool raises;
    } kMethods[] = {
        {"POST", false, [](GNHTTPImp& c, GBuffer& r) { c.Post(r, nullptr); }, false},
        {"PUT", false, [](GNHTTPImp& c, GBuffer& r) { c.Put(r, nullptr); }, true},
        {"DELETE", false, [](GNHTTPImp& c, GBuffer& r) { c.Delete(r, nullptr); }, true},
        {"multipart POST", true, [](GNHTTPImp& c, GBuffer& r) { c.Post(r, nullptr); }, true},
    };
    for (const auto& method : kMethods) {
        for (const auto& answer : kAnswers) {
            TempFolder folder;
            const std::string local = folder / "local.txt";
            WriteFile(local, "OLD");
            std::unique_ptr<GNHTTPImp> client(GNGetFactory()->CreateHTTP(method.multipart, false));
            client->SetURL(Url(networktest::RawAnswerPath(answer.answer)));
            client->SetRequestBody(GBuffer("data"), GBuffer("text/plain"));
            GTable<GBufferPair> fields;
            fields.Append(GBufferPair{Bytes("field"), Bytes("value")});
            client->SetFormFields(fields);
            client->SetLocalFile(PathOf(local));
            GBuffer response;
            EXPECT_EQ(CodeRaisedBy([&] { method.run(*client, response); }),
                      method.raises || answer.byPlainPost ? answer.raised : 0)
                << method.method << " " << answer.what;
            if (answer.byPlainPost) {
                EXPECT_EQ(StatusOf(*client), -1) << method.method << " " << answer.what;
            }
            EXPECT_EQ(ReadFile(local), answer.file) << method.method << " " << answer.what;
            EXPECT_EQ(DownloadLeftovers(folder.Path()), std::vector<std::string>{"local.txt"})
                << method.method << " " << answer.what;
        }
    }
}

// Credential headers the caller wrote with blanks or tabs before the colon are still credential
// headers: they reach the same origin and never another one, into memory or into a file.
TEST_F(ScriptedServerTest, CredentialHeadersWithBlanksBeforeTheColonStayWithTheirOrigin)
{
    const char* kLines[] = {"Authorization : Bearer secret-1", "Cookie : s=secret-2", "Proxy-Authorization : secret-3",
                            "authorization\t: Bearer secret-4", "COOKIE\t \t: s=secret-5"};
    for (const char* line : kLines) {
        for (bool otherOrigin : {false, true}) {
            const std::string target = otherOrigin ? server_->OtherHostUrl("/echo-head") : server_->Url("/echo-head");
            auto client = MakeClient();
            client->SetFollowRedirects(true);
            client->SetOtherHeaders(GBuffer("X-Kept: yes\r\n") + GBuffer(line));
            client->SetURL(Url("/redirect-to?url=" + target));
            GBuffer response;
            client->Get(response, nullptr);
            TempFolder folder;
            WriteFile(folder / "local.txt", "OLD");
            client->DownloadToFile(PathOf(folder / "local.txt"), nullptr);
            for (const std::string& echo : {BytesOf(response), ReadFile(folder / "local.txt")}) {
                EXPECT_NE(echo.find("X-Kept: yes"), std::string::npos) << line << ": " << echo;
                EXPECT_EQ(echo.find("secret-") == std::string::npos, otherOrigin) << line << ": " << echo;
            }
        }
    }
}

// A value the client would send cut or with a line of its own is refused before anything is sent
// (the URL names a closed port, so anything sent would fail otherwise): the exception keeps its
// id and GetLastError names the value and what it holds.
TEST_F(LoopbackTest, ARefusedValueIsNamedByTheLastError)
{
    const networktest::LoopbackPort closed(networktest::LoopbackPort::Use::Closed);
    const std::string url = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/x";
    const std::string nul("\0", 1);
    const struct {
        const char* what;
        std::function<void(GNHTTPImp&)> set;
        int32_t raised;
        const char* named;
        bool postOnly = false;  // a body and its type go with a POST only
    } kCases[] = {
        {"user with NUL", [&](GNHTTPImp& c) { c.SetUser(Utf8("us" + nul + "er")); }, 10111127,
         "The user name holds a line end or NUL"},
        {"user with CR LF", [](GNHTTPImp& c) { c.SetUser(Utf8("us\r\nX-A: 1")); }, 10111127,
         "The user name holds a line end or NUL"},
        {"password with NUL", [&](GNHTTPImp& c) { c.SetPassword(Utf8("pa" + nul + "ss")); }, 10111127,
         "The password holds a line end or NUL"},
        {"password with CR LF", [](GNHTTPImp& c) { c.SetPassword(Utf8("pass\r\n")); }, 10111127,
         "The password holds a line end or NUL"},
        {"authorization with LF", [](GNHTTPImp& c) { c.SetAuthentication(6, GBuffer("Bearer x\nX-A: 1")); }, 10111127,
         "The authorization holds a line end or NUL"},
        {"authorization with NUL", [&](GNHTTPImp& c) { c.SetAuthentication(2, Bytes("Bearer x" + nul + "y")); },
         10111127, "The authorization holds a line end or NUL"},
        {"content type with CR", [](GNHTTPImp& c) { c.SetRequestBody(GBuffer("{}"), GBuffer("text/plain\rX-A: 1")); },
         10111127, "The content type holds a line end or NUL", true},
        {"other headers with NUL", [&](GNHTTPImp& c) { c.SetOtherHeaders(Bytes("X-A: 1" + nul + "X-B: 2")); }, 10111127,
         "The other headers hold a NUL character or a lone CR"},
        {"proxy user with NUL",
         [&](GNHTTPImp& c) { c.SetProxy(true, GString("127.0.0.1"), 1, Utf8("pu" + nul + "x"), GString("p"), 0); },
         10111127, "The proxy user name holds a line end or NUL"},
        {"proxy password with NUL",
         [&](GNHTTPImp& c) { c.SetProxy(true, GString("127.0.0.1"), 1, GString("pu"), Utf8("pp" + nul + "x"), 0); },
         10111127, "The proxy password holds a line end or NUL"},
        {"attached file with NUL",
         [&](GNHTTPImp& c) {
             GTable<GBufferPair> files;
             files.Append(GBufferPair{GBuffer("file"), Bytes("/etc/hostname" + nul + "x")});
             c.SetFileFieldPaths(files);
         },
         10111127, "The attached file holds a NUL character", true},
        {"URL with NUL, not encoded",
         [&](GNHTTPImp& c) {
             c.SetEncodeURL(false);
             c.SetURL(Utf8(url + nul + "/y"));
         },
         10111107, "The URL holds a NUL character"},
    };
    for (const auto& c : kCases) {
        auto client = MakeClient();
        client->SetURL(GString(url.c_str()));
        c.set(*client);
        GBuffer response;
        EXPECT_EQ(CodeRaisedBy([&] { client->Post(response, nullptr); }), c.raised) << c.what;
        GString text;
        client->GetLastError(text);
        EXPECT_EQ(Utf8Of(text), c.named) << c.what;
        if (c.postOnly)
            continue;
        EXPECT_EQ(CodeRaisedBy([&] { client->Get(response, nullptr); }), c.raised) << c.what;
        client->GetLastError(text);
        EXPECT_EQ(Utf8Of(text), c.named) << c.what;
    }
}

TEST_F(ScriptedServerTest, AStatusLineWithoutReasonIsRead)
{
    GNHTTP http(false, false);
    http.SetURL(Url("/no-reason"));
    GBuffer response;
    http.Get(response, nullptr);
    EXPECT_EQ(BytesOf(response), "no reason");
    GString version, reason("x");
    int32_t code = 0;
    ASSERT_TRUE(http.GetStatus(version, code, reason));
    EXPECT_EQ(code, 200);
    EXPECT_TRUE(reason.IsEmpty());
}

TEST_F(LoopbackTest, ARefusedConnectionRaisesConnectionRefused)
{
    GNHTTP http(false, true);
    http.SetTimeout(0);
    const networktest::LoopbackPort closed(networktest::LoopbackPort::Use::Closed);
    http.SetURL(GString(("http://127.0.0.1:" + std::to_string(closed.Port()) + "/exit").c_str()));
    GBuffer response;
    EXPECT_EQ(CodeRaisedBy([&] { http.Post(response, nullptr); }), 10111088);
    GString text;
    http.GetLastError(text);
    EXPECT_FALSE(text.IsEmpty());
    EXPECT_EQ(StatusOf(http), -1);
}

TEST_F(ScriptedServerTest, TenRedirectsAreFollowedAndTheEleventhIsRefused)
{
    auto client = MakeClient();
    client->SetFollowRedirects(true);
    GBuffer response;
    client->SetURL(Url("/redirect/10"));
    client->Get(response, nullptr);
    EXPECT_EQ(BytesOf(response), "arrived");
    client->SetURL(Url("/redirect/11"));
    int32_t raised = CodeRaisedBy([&] { client->Get(response, nullptr); });
    EXPECT_NE(BytesOf(response), "arrived");
    if (raised == 0) {
        EXPECT_EQ(StatusOf(*client), 302);
    }
    // The allowance is renewed for each request.
    client->SetURL(Url("/redirect/10"));
    client->Get(response, nullptr);
    EXPECT_EQ(BytesOf(response), "arrived");
}

TEST_F(NginxTest, ServerCertificatesAreVerified)
{
    const std::string selfSigned = DerOfPem(ReadFile(server_->CertificateFile(CertificateKind::SelfSigned)));
    ASSERT_FALSE(selfSigned.empty());
    server_->WriteFile("hello.txt", "hello");
    const struct {
        const char* what;
        CertificateKind kind;
        bool trustCA;
        bool acceptAny;
        bool pinSelfSigned;
        int32_t raised;
    } kCases[] = {
        {"own CA trusted", CertificateKind::Valid, true, false, false, 0},
        {"own CA unknown", CertificateKind::Valid, false, false, false, 10111198},
        {"wrong host", CertificateKind::WrongHost, true, false, false, 10111198},
        {"expired", CertificateKind::Expired, true, false, false, 10111198},
        {"self-signed", CertificateKind::SelfSigned, true, true, false, 10111198},
        {"self-signed pinned", CertificateKind::SelfSigned, false, true, true, 0},
        {"pinned without accepting", CertificateKind::SelfSigned, false, false, true, 10111198},
    };
    for (const auto& c : kCases) {
        auto client = MakeClient(c.acceptAny);
        if (c.trustCA)
            KitOf(*client).SetTrustedAuthorities(PathOf(server_->CaFile()));
        if (c.pinSelfSigned)
            KitOf(*client).AddTrustedCertificate(Bytes(selfSigned));
        client->SetURL(GString(server_->HttpsUrl(c.kind, "/hello.txt").c_str()));
        GBuffer response;
        EXPECT_EQ(CodeRaisedBy([&] { client->Get(response, nullptr); }), c.raised) << c.what;
        EXPECT_EQ(BytesOf(response), c.raised == 0 ? "hello" : "") << c.what;
    }
}

// A download cancelled at about 40% keeps its partial file and record; the next one fetches the
// rest with a range and the result is the server's file, byte for byte.
TEST_F(NginxTest, ADownloadCancelledMidwayResumes)
{
    std::string bytes(8 * 1024 * 1024, '\0');
    std::mt19937 random(42);
    for (char& c : bytes)
        c = char(random());
    server_->WriteFile("data.bin", bytes);
    TempFolder cache;
    TempFolder target;
    const std::string destination = (target / "data.bin");

    auto client = MakeResumingClient(server_->Url("/data.bin"), cache);
    CancellingDisplay display(*client, 0.4);
    EXPECT_EQ(CodeRaisedBy([&] { client->DownloadToFile(PathOf(destination), &display); }), 10111016);
    EXPECT_TRUE(display.cancelled);
    EXPECT_FALSE(std::filesystem::exists(destination));
    const auto left = DownloadLeftovers(cache.Path());
    ASSERT_EQ(left.size(), 2u);
    const std::string partial = cache / (left[0].size() < left[1].size() ? left[0] : left[1]);
    const auto partialSize = std::filesystem::file_size(partial);
    EXPECT_GT(partialSize, 0u);
    EXPECT_LT(partialSize, bytes.size());
    EXPECT_EQ(ReadFile(partial), bytes.substr(0, partialSize));

    auto again = MakeResumingClient(server_->Url("/data.bin"), cache);
    again->DownloadToFile(PathOf(destination), nullptr);
    EXPECT_EQ(StatusOf(*again), 206);
    EXPECT_EQ(Checksum(ReadFile(destination)), Checksum(bytes));
    EXPECT_TRUE(DownloadLeftovers(cache.Path()).empty());
}

// Cancelled as the request starts (the display's first move), the components may still finish the
// transfer; the download must not then be reported whole.
TEST_F(NginxTest, ADownloadCancelledAtItsStartIsNeverReportedComplete)
{
    server_->WriteFile("data.bin", std::string(1024 * 1024, 'd'));
    TempFolder cache;
    TempFolder target;
    const std::string destination = (target / "data.bin");
    auto client = MakeResumingClient(server_->Url("/data.bin"), cache);
    CancellingDisplay display(*client, 0.0);
    EXPECT_EQ(CodeRaisedBy([&] { client->DownloadToFile(PathOf(destination), &display); }), 10111016);
    EXPECT_TRUE(display.cancelled);
    EXPECT_FALSE(std::filesystem::exists(destination));
}

// A server that answers a range with the whole body, or answers with an error, never gets its
// body into the partial file or the destination.
TEST_F(ScriptedServerTest, ResumedDownloadsRefuseAnswersThatAreNotTheAwaitedOne)
{
    TempFolder cache;
    TempFolder target;
    const std::string destination = (target / "out.bin");
    const std::string url = server_->Url("/ignore-range/1000");
    WriteFile((cache / "HTTPDownload_1"), networktest::ScriptedBodyBytes(400));
    WriteFile((cache / "HTTPDownload_1.txt"), url + "\r\n1000");

    auto client = MakeResumingClient(url, cache);
    EXPECT_EQ(CodeRaisedBy([&] { client->DownloadToFile(PathOf(destination), nullptr); }), 10111117);
    EXPECT_FALSE(std::filesystem::exists(destination));
    // The pair is gone, so the next download starts over instead of failing the same way.
    EXPECT_TRUE(DownloadLeftovers(cache.Path()).empty());
    client->DownloadToFile(PathOf(destination), nullptr);
    EXPECT_EQ(ReadFile(destination), networktest::ScriptedBodyBytes(1000));
    std::filesystem::remove(destination);

    TempFolder errorCache;
    client->SetURL(Url("/status/404"));
    client->SetResumeFolder(PathOf(errorCache.Path()));
    EXPECT_EQ(CodeRaisedBy([&] { client->DownloadToFile(PathOf(destination), nullptr); }), 10111145);
    EXPECT_FALSE(std::filesystem::exists(destination));
    EXPECT_TRUE(DownloadLeftovers(errorCache.Path()).empty());
}

// A resumed answer is taken only when it is the rest of the recorded length from the offset asked
// for. Any other answer (a broken head and a status other than 206 among them) discards the
// partial file and its record and never reaches the destination; the next attempt starts over
// with the whole body instead of failing the same way.
TEST_F(ScriptedServerTest, AResumedAnswerThatIsNotTheRestOfTheFileDiscardsTheDownload)
{
    const struct {
        const char* what;
        const char* query;
        int32_t raised;
    } kCases[] = {
        {"honoured", "", 0},
        {"206 from byte 0", "?from=0", 10111117},
        {"11 bytes more", "?count=611", 10111117},
        {"short body", "?count=300", 10111117},
        {"wrong Content-Range start", "?from=300&range=bytes%20300-999%2F1000", 10111117},
        {"Content-Range of another length", "?range=bytes%20400-1010%2F1011&count=611", 10111117},
        {"no Content-Range", "?range=none", 10111117},
        {"Content-Range twice", "?from=0&count=600&range=bytes%200-599%2F1000&range=bytes%20400-999%2F1000", 10111145},
        {"Content-Length list that disagrees", "?length=600,%20601", 10111145},
        {"server error", "?status=500", 10111145},
        {"not modified", "?status=304", 10111145},
        {"redirect without a target", "?status=302", 10111145},
        {"range ignored", "?status=200", 10111117},
        {"HEAD with a server error", "?head=500", 10111145},
        {"HEAD with lengths that disagree", "?headlength=1000,%201001", 10111145},
    };
    const std::string whole = networktest::ScriptedBodyBytes(1000);
    for (const auto& c : kCases) {
        TempFolder cache;
        TempFolder target;
        const std::string destination = target / "out.bin";
        WriteFile(destination, "old");
        const std::string url = server_->Url(std::string("/resume/1000") + c.query);
        WriteFile(cache / "HTTPDownload_1", whole.substr(0, 400));
        WriteFile(cache / "HTTPDownload_1.txt", url + "\r\n1000");

        auto client = MakeResumingClient(url, cache);
        EXPECT_EQ(CodeRaisedBy([&] { client->DownloadToFile(PathOf(destination), nullptr); }), c.raised) << c.what;
        EXPECT_TRUE(DownloadLeftovers(cache.Path()).empty()) << c.what;
        if (c.raised == 0) {
            EXPECT_EQ(StatusOf(*client), 206) << c.what;
            EXPECT_TRUE(ReadFile(destination) == whole) << c.what;
            continue;
        }
        EXPECT_EQ(ReadFile(destination), "old") << c.what;
        EXPECT_EQ(CodeRaisedBy([&] { client->DownloadToFile(PathOf(destination), nullptr); }), 0) << c.what;
        EXPECT_EQ(StatusOf(*client), 200) << c.what;
        EXPECT_TRUE(ReadFile(destination) == whole) << c.what;
        EXPECT_TRUE(DownloadLeftovers(cache.Path()).empty()) << c.what;
    }
}

// A resumed download over a file another user shares with a group changes only its contents: the
// file keeps its owner, group, access ACL, attributes and mode, also where its folder hands out a
// default ACL or its group, and also when a link to it is the destination (the link stays).
TEST_F(ScriptedServerTest, AResumedDownloadOverASharedFileKeepsAllButItsContents)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file another owner";
    const std::string whole = networktest::ScriptedBodyBytes(1000);
    const std::string url = server_->Url("/resume/1000");
    const auto resumeInto = [&](const std::string& destination) {
        TempFolder cache;
        WriteFile(cache / "HTTPDownload_1", whole.substr(0, 400));
        WriteFile(cache / "HTTPDownload_1.txt", url + "\r\n1000");
        auto client = MakeResumingClient(url, cache);
        client->DownloadToFile(PathOf(destination), nullptr);
        return StatusOf(*client);
    };
    for (const auto& c : test_support::kFolderKinds) {
        TempFolder target;
        const std::string folder = target / "shared";
        ASSERT_TRUE(test_support::MakeFolderOfKind(folder, c.kind)) << c.what;
        const std::string file = folder + "/out.bin";
        WriteFile(file, "old");
        ASSERT_TRUE(test_support::MakeSharedFile(file)) << c.what;
        const auto before = test_support::MetadataOf(file);
        const std::string link = folder + "/link.bin";
        ASSERT_EQ(::symlink("out.bin", link.c_str()), 0);

        for (const std::string& destination : {file, link}) {
            EXPECT_EQ(resumeInto(destination), 206) << c.what << " " << destination;
            EXPECT_TRUE(ReadFile(file) == whole) << c.what << " " << destination;
            EXPECT_EQ(test_support::MetadataOf(file), before) << c.what << " " << destination;
            WriteFile(file, "old", 0640);
        }
        struct stat info {};
        EXPECT_TRUE(::lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) << c.what;
    }
}

TEST_F(NginxTest, ConnectionTestReportsAReachableServer)
{
    std::unique_ptr<PNMacHTTPConnectionTestImp> test(GNGetFactory()->CreateHTTPConnectionTest());
    server_->WriteFile("index.html", "up");
    EXPECT_EQ(test->TestConnection(GBuffer(server_->Url("/index.html").c_str())), 0);
    EXPECT_TRUE(test->IsConnected());
    std::unique_ptr<PNMacHTTPConnectionTestImp> refused(GNGetFactory()->CreateHTTPConnectionTest());
    const networktest::LoopbackPort closedPort(networktest::LoopbackPort::Use::Closed);
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort.Port()) + "/";
    EXPECT_EQ(refused->TestConnection(GBuffer(closed.c_str())), 10061);
    EXPECT_FALSE(refused->IsConnected());
}
