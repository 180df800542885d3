// Tests of the HTTP client against the scripted fake components: what each request hands the
// components, how results become exceptions, and what the event handlers do.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <thread>

#include "network/core/GNFactory.h"
#include "network/http/GNHTTP.h"
#include "network/http/GNIPWorksDepHTTPImp.h"
#include "network/http/internal/GNHTTPEventRules.h"
#include "network/http/GNIPWorksHTTPImp.h"
#include "base/core/GProgressDisplay.h"
#include "tests/network/support/fake/IPWorksFake.h"
#include "tests/network/support/NetworkTestSupport.h"
#include "network/http/PNMacHTTPConnectionTestImp.h"
#include "tests/support/ExceptionAssertions.h"

using namespace network_test;

namespace {

class HTTPClientTest : public HTTPClientKitTest {
protected:
    // The value last written to a property before the first call of a method.
    std::string SetBefore(int property, int method)
    {
        const auto calls = script_.CallsOf(method);
        return calls.empty() ? "<no call>" : calls.back().Text(property);
    }

    bool WasSet(int property)
    {
        for (const auto& set : script_.Sets())
            if (set.property == property)
                return true;
        return false;
    }

    Script script_;
};

}  // namespace

// The data service's road: a POST with a JSON body and time-out 0 answered with 500 keeps the body
// and raises nothing, so that the caller reads the status.
TEST_F(HTTPClientTest, PostAnsweredWithAnErrorStatusKeepsStatusAndBody)
{
    script_.Queue(IPWORKS_HTTP_METHOD_POST, Step()
                                                .Returns(IPWORKS_ERR_HTTP_STATUS, "[151] HTTP status 500")
                                                .Status("HTTP/1.1 500 Internal Server Error")
                                                .Body("{\"error\":\"bad\"}"));
    GNHTTP http(false, true);
    http.SetTimeout(0);
    http.SetRequestBody(GBuffer("[{\"operation\":\"set\"}]"), GBuffer("application/json"));
    http.SetURL(GString("http://127.0.0.1:55092/transaction"));
    GBuffer response;
    http.Post(response, nullptr);
    EXPECT_EQ(BytesOf(response), "{\"error\":\"bad\"}");
    const StatusLine status = StatusLineOf(http);
    EXPECT_EQ(status.code, 500);
    EXPECT_EQ(status.reason, "Internal Server Error");

    const auto post = script_.CallsOf(IPWORKS_HTTP_METHOD_POST).at(0);
    EXPECT_EQ(post.params.at(0), "http://127.0.0.1:55092/transaction");
    EXPECT_EQ(post.Number(IPWORKS_HTTP_PROP_TIMEOUT), 0);
    EXPECT_EQ(post.Text(IPWORKS_HTTP_PROP_POST_DATA), "[{\"operation\":\"set\"}]");
    EXPECT_EQ(post.Text(IPWORKS_HTTP_PROP_CONTENT_TYPE), "application/json");
}

// Results of the request method become exceptions; a GET's error status raises and leaves the
// components' kept answer in the buffer when nothing was collected.
TEST_F(HTTPClientTest, RequestResultsBecomeNetworkExceptions)
{
    const struct {
        int method;
        int result;
        const char* errorText;
        int32_t code;
    } kCases[] = {
        {IPWORKS_HTTP_METHOD_POST, 10061, "[10061] Connection refused", 10111088},
        {IPWORKS_HTTP_METHOD_GET, 151, "[151] HTTP status 500", 10111145},
        {IPWORKS_HTTP_METHOD_GET, 11001, "Host not found", 10111101},
        {IPWORKS_HTTP_METHOD_GET, 201, "Timeout", 10111010},
        {IPWORKS_HTTP_METHOD_GET, 301, "Interrupted", 10111010},
        {IPWORKS_HTTP_METHOD_GET, 99999, "Unknown", 10111001},
        // A success that leaves a bracketed code (or a blocking notice) in the error text.
        {IPWORKS_HTTP_METHOD_GET, 0, "warning [201] slow", 10111010},
        {IPWORKS_HTTP_METHOD_GET, 0, "Operation would block", 10111062},
        {IPWORKS_HTTP_METHOD_GET, 0, "[0] nothing", 0},
        {IPWORKS_HTTP_METHOD_GET, 0, "no code here", 0},
    };
    for (const auto& c : kCases) {
        script_.Queue(c.method,
                      Step().Returns(c.result, c.errorText).SetsText(IPWORKS_HTTP_PROP_TRANSFERRED_DATA, "kept"));
        auto client = MakeClient();
        client->SetURL(GString("http://127.0.0.1:1/x"));
        GBuffer response;
        const int32_t raised = CodeRaisedBy([&] {
            if (c.method == IPWORKS_HTTP_METHOD_POST)
                client->Post(response, nullptr);
            else
                client->Get(response, nullptr);
        });
        EXPECT_EQ(raised, c.code) << c.errorText;
        GString text;
        client->GetLastError(text);
        EXPECT_EQ(Utf8Of(text), c.errorText);
        if (c.method == IPWORKS_HTTP_METHOD_GET && c.result != 0) {
            EXPECT_EQ(BytesOf(response), "kept") << c.errorText;
        }
    }
}

// A failed request leaves its error text; the next request that succeeds does not raise for it.
TEST_F(HTTPClientTest, AnEarlierFailureNeverFailsALaterSuccess)
{
    script_.Queue(IPWORKS_HTTP_METHOD_GET, Step().Returns(10061, "[10061] Connection refused"));
    script_.Queue(IPWORKS_HTTP_METHOD_GET, Step().Status("HTTP/1.1 200 OK").Body("fine"));
    auto client = MakeClient();
    client->SetURL(GString("http://127.0.0.1:1/x"));
    GBuffer response;
    EXPECT_EQ(CodeRaisedBy([&] { client->Get(response, nullptr); }), 10111088);
    EXPECT_EQ(CodeRaisedBy([&] { client->Get(response, nullptr); }), 0);
    EXPECT_EQ(BytesOf(response), "fine");
}

TEST_F(HTTPClientTest, QueryFieldsJoinTheURLOfGetAndHead)
{
    const struct {
        const char* url;
        const char* sent;
    } kURLs[] = {
        {"http://h/p", "http://h/p?a=1&b=2"},
        {"http://h/p?x=0&", "http://h/p?x=0&a=1&b=2"},
        {"http://h/p?", "http://h/p?&a=1&b=2"},
        {"http://h/p?x=0", "http://h/p?x=0&a=1&b=2"},
    };
    GTable<GBufferPair> query;
    query.Append(GBufferPair{GBuffer("a"), GBuffer("1")});
    query.Append(GBufferPair{GBuffer("b"), GBuffer("2")});
    for (const auto& row : kURLs) {
        auto client = MakeClient();
        client->SetURL(GString(row.url));
        client->SetQueryFields(query);
        GBuffer response;
        client->Get(response, nullptr);
        client->Head(nullptr);
        EXPECT_EQ(script_.CallsOf(IPWORKS_HTTP_METHOD_GET).back().params.at(0), row.sent);
        EXPECT_EQ(script_.CallsOf(IPWORKS_HTTP_METHOD_HEAD).back().params.at(0), row.sent);
    }
    // POST leaves the query out.
    auto client = MakeClient();
    client->SetURL(GString("http://h/p"));
    client->SetQueryFields(query);
    GBuffer response;
    client->Post(response, nullptr);
    EXPECT_EQ(script_.CallsOf(IPWORKS_HTTP_METHOD_POST).back().params.at(0), "http://h/p");
}

// The body wins over the form text, which wins over a file; without any, no body is sent.
TEST_F(HTTPClientTest, PlainPostSendsBodyElseFormElseFirstFile)
{
    GTable<GBufferPair> form;
    form.Append(GBufferPair{GBuffer("k"), GBuffer("v")});
    form.Append(GBufferPair{GBuffer("n"), GBuffer("m")});
    GTable<GNFileField> files;
    files.Append(GNFileField{GBuffer("f"), GPathName("/tmp/first.bin")});
    files.Append(GNFileField{GBuffer("g"), GPathName("/tmp/second.bin")});
    const struct {
        bool body;
        bool form;
        bool file;
        const char* data;
        const char* type;
        const char* attached;
    } kCases[] = {
        {true, true, false, "raw", "text/plain", ""},
        {false, true, false, "k=v&n=m", "application/x-www-form-urlencoded", ""},
        {false, false, true, "", "", "/tmp/first.bin"},
        {false, false, false, "", "", ""},
    };
    for (const auto& c : kCases) {
        Script script;
        auto client = MakeClient();
        client->SetURL(GString("http://h/p"));
        if (c.body)
            client->SetRequestBody(GBuffer("raw"), GBuffer("text/plain"));
        if (c.form)
            client->SetFormFields(form);
        if (c.file)
            client->SetFileFields(files);
        GBuffer response;
        client->Post(response, nullptr);
        const auto post = script.CallsOf(IPWORKS_HTTP_METHOD_POST).at(0);
        EXPECT_EQ(post.Text(IPWORKS_HTTP_PROP_POST_DATA), c.data);
        EXPECT_EQ(post.Text(IPWORKS_HTTP_PROP_CONTENT_TYPE), c.type);
        EXPECT_EQ(post.Text(IPWORKS_HTTP_PROP_ATTACHED_FILE), c.attached);
        EXPECT_EQ(post.Has(IPWORKS_HTTP_PROP_POST_DATA), c.body || c.form);
    }
}

TEST_F(HTTPClientTest, ProxyAndCredentialsFollowTheSettings)
{
    const struct {
        int32_t scheme;
        bool user;
        bool authorization;
    } kSchemes[] = {{0, true, false}, {1, true, false}, {2, false, true},  {3, false, false},
                    {5, true, false}, {6, false, true}, {-1, false, false}};
    for (const auto& s : kSchemes) {
        Script script;
        auto client = MakeClient();
        client->SetURL(GString("http://h/p"));
        client->SetAuthentication(s.scheme, GBuffer("Bearer token"));
        client->SetUser(GString("user"));
        client->SetPassword(GString("secret"));
        GBuffer response;
        client->Get(response, nullptr);
        const auto get = script.CallsOf(IPWORKS_HTTP_METHOD_GET).at(0);
        EXPECT_EQ(get.Number(IPWORKS_HTTP_PROP_AUTH_SCHEME), s.scheme) << s.scheme;
        EXPECT_EQ(get.Has(IPWORKS_HTTP_PROP_USER), s.user) << s.scheme;
        EXPECT_EQ(get.Has(IPWORKS_HTTP_PROP_PASSWORD), s.user) << s.scheme;
        EXPECT_EQ(get.Has(IPWORKS_HTTP_PROP_AUTHORIZATION), s.authorization) << s.scheme;
        // The proxy is off: the components see the default port and empty texts.
        EXPECT_EQ(get.Number(IPWORKS_HTTP_PROP_PROXY_PORT), 8080);
        EXPECT_EQ(get.Text(IPWORKS_HTTP_PROP_PROXY_SERVER), "");
        EXPECT_EQ(get.Text(IPWORKS_HTTP_PROP_PROXY_USER), "");
        EXPECT_EQ(get.Text(IPWORKS_HTTP_PROP_PROXY_PASSWORD), "");
    }
    Script script;
    auto client = MakeClient();
    client->SetURL(GString("http://h/p"));
    client->SetProxy(true, GString("proxy"), 3128, GString("pu"), GString("pp"), 1);
    client->SetAuthentication(3, GBuffer());
    GBuffer response;
    client->Get(response, nullptr);
    const auto get = script.CallsOf(IPWORKS_HTTP_METHOD_GET).at(0);
    EXPECT_EQ(get.Number(IPWORKS_HTTP_PROP_PROXY_PORT), 3128);
    EXPECT_EQ(get.Text(IPWORKS_HTTP_PROP_PROXY_SERVER), "proxy");
    EXPECT_EQ(get.Number(IPWORKS_HTTP_PROP_PROXY_TUNNEL), 3);
    EXPECT_EQ(get.Number(IPWORKS_HTTP_PROP_AUTH_SCHEME), 3);  // the request's own scheme last
}

TEST_F(HTTPClientTest, ResponseHeadersOutsideTheListLeaveTheOutputAlone)
{
    script_.Queue(IPWORKS_HTTP_METHOD_GET, Step().Status("HTTP/1.1 200 OK").Header("A", "1").Header("B", "2"));
    auto client = MakeClient();
    client->SetURL(GString("http://h/p"));
    GBuffer response;
    client->Get(response, nullptr);
    ASSERT_EQ(client->GetResponseHeaderCount(), 2);
    GBuffer out("untouched");
    for (int32_t index : {-1, 2, INT32_MAX}) {
        client->GetResponseHeaderName(index, out);
        client->GetResponseHeaderValue(index, out);
        EXPECT_EQ(BytesOf(out), "untouched");
    }
    client->GetResponseHeaderName(1, out);
    EXPECT_EQ(BytesOf(out), "B");
    client->GetResponseHeaderValue(1, out);
    EXPECT_EQ(BytesOf(out), "2");
}

// An interrupted request is a cancel only when Cancel asked for it; otherwise it is a time-out.
TEST_F(HTTPClientTest, CancelFromAnotherThreadEndsTheRequestAsCanceled)
{
    script_.Queue(IPWORKS_HTTP_METHOD_GET, Step().WaitsForInterrupt().Returns(IPWORKS_ERR_INTERRUPTED));
    auto client = MakeClient();
    client->SetURL(GString("http://h/slow"));
    GBuffer response;
    std::thread canceller([&] {
        networktest::WaitUntil([&] { return script_.Waiting() > 0; }, 10000);
        client->Cancel();
    });
    const int32_t raised = CodeRaisedBy([&] { client->Get(response, nullptr); });
    canceller.join();
    EXPECT_EQ(raised, 10111016);
    EXPECT_EQ(script_.Interrupts(), 1);
}

TEST_F(HTTPClientTest, ErrorListKeepsTheLastTenOfTheRequest)
{
    Step step;
    for (int i = 1; i <= 11; ++i)
        step.Raises(Event::Error(i, "error " + std::to_string(i)));
    script_.Queue(IPWORKS_HTTP_METHOD_GET, step);
    auto client = MakeClient();
    client->SetURL(GString("http://h/p"));
    GBuffer response;
    client->Get(response, nullptr);
    GTable<GString> errors;
    client->GetErrors(errors);
    ASSERT_EQ(errors.Count(), 10);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(Utf8Of(errors[i]), "error " + std::to_string(i + 2));
    client->Get(response, nullptr);
    client->GetErrors(errors);
    EXPECT_EQ(errors.Count(), 0);
}

TEST_F(HTTPClientTest, TheEleventhRedirectOfARequestIsRefused)
{
    Step step;
    for (int i = 0; i < 11; ++i)
        step.Raises(Event::Redirect("http://h/" + std::to_string(i), 1));
    script_.Queue(IPWORKS_HTTP_METHOD_GET, step);
    script_.Queue(IPWORKS_HTTP_METHOD_GET, step);
    auto client = MakeClient();
    client->SetURL(GString("http://h/p"));
    GBuffer response;
    for (int request = 0; request < 2; ++request) {
        client->Get(response, nullptr);
        const auto events = script_.CallsOf(IPWORKS_HTTP_METHOD_GET).at(request).events;
        ASSERT_EQ(events.size(), 11u);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(events[i].accept, 1) << i;
        EXPECT_EQ(events[10].accept, 0);
    }
    // The redirect policy reaches the components at once.
    EXPECT_EQ(client->SetFollowRedirects(true), 0);
    EXPECT_EQ(script_.Sets().back().value.number, IPWORKS_HTTP_REDIRECT_FOLLOW);
}

TEST_F(HTTPClientTest, ServerCertificatesAreVerified)
{
    const std::string pinned("\x30\x82pinned-der", 12);
    const struct {
        bool acceptAny;
        const char* status;
        const std::string certificate;
        int32_t raised;
    } kCases[] = {
        {false, "OK", "any", 0},
        {true, "OK", "any", 0},
        {false, "certificate has expired", pinned, 10111198},
        {true, "certificate has expired", pinned, 0},  // pinned in the trusted setting
        {true, "self-signed certificate", "other", 10111198},
    };
    for (const auto& c : kCases) {
        Script script;
        script.Queue(IPWORKS_HTTP_METHOD_GET,
                     Step().Raises(Event::SSLServerAuthentication(c.certificate, c.status)).Body("body"));
        auto client = MakeClient(c.acceptAny);
        KitOf(*client).AddTrustedCertificate(Bytes(pinned));
        client->SetURL(GString("https://h/p"));
        GBuffer response;
        try {
            client->Get(response, nullptr);
            EXPECT_EQ(c.raised, 0) << c.status;
            EXPECT_EQ(script.CallsOf(IPWORKS_HTTP_METHOD_GET).at(0).events.at(0).accept, 1);
        } catch (const GNException& e) {
            EXPECT_EQ(e.GetCode(), c.raised) << c.status;
            EXPECT_EQ(Utf8Of(e.GetMessageText()), "Error verifying certificate");
            EXPECT_TRUE(response.IsEmpty());  // no body after a refused certificate
        }
    }
}

// Only data from the server is collected, exactly as it arrives.
TEST_F(HTTPClientTest, BodyIsCollectedFromServerDataOnly)
{
    std::string expected;
    Step step;
    step.Raises(Event::StartTransfer(IPWORKS_DIRECTION_FROM_SERVER));
    for (int i = 0; i < 48; ++i) {
        const std::string chunk(65536, char('a' + i % 26));
        step.Raises(Event::Transfer(IPWORKS_DIRECTION_TO_SERVER, "request bytes"));
        step.Raises(Event::Transfer(IPWORKS_DIRECTION_FROM_SERVER, chunk, (i + 1) * 2));
        expected += chunk;
    }
    script_.Queue(IPWORKS_HTTP_METHOD_GET, step);
    auto client = MakeClient();
    client->SetURL(GString("http://h/big"));
    QuietDisplay display;
    display.SetRange(-1);
    GBuffer response;
    client->Get(response, &display);
    EXPECT_EQ(response.GetLength(), 3 * 1024 * 1024);
    EXPECT_TRUE(BytesOf(response) == expected);
    EXPECT_EQ(display.GetRange(), INT32_MAX);
    EXPECT_EQ(display.GetPosition(), int32_t(int64_t(96) * INT32_MAX / 100));
}

// A body that would grow past what one buffer holds ends the request with a clear error before
// the piece is read; the body collected so far stays as it was.
TEST_F(HTTPClientTest, ABodyPieceBeyondWhatTheBufferHoldsFailsTheRequest)
{
    auto client = MakeClient();
    GNIPWorksDepHTTPImp& kit = KitOf(*client);
    GBuffer body("collected");
    kit.SetBodyTarget(&body);
    const unsigned char piece[] = "more";
    for (const int length : {GBuffer::kMostLength - body.GetLength() + 1, INT32_MAX}) {
        IPWorksHTTPTransferEvent event{IPWORKS_DIRECTION_FROM_SERVER, 0, 0, piece, length};
        EXPECT_EQ(CodeRaisedBy([&] { kit.FireTransfer(event); }), kErrMemoryFullOrFileTooBig) << length;
    }
    IPWorksHTTPTransferEvent fits{IPWORKS_DIRECTION_FROM_SERVER, 0, 0, piece, 4};
    EXPECT_NO_GEXCEPTION(kit.FireTransfer(fits));
    EXPECT_EQ(BytesOf(body), "collectedmore");
    kit.ClearRequestLinks();
}

TEST(GNProgressPosition, MapsPercentIntoWhatLiesBetweenBaseAndRange)
{
    const struct {
        int32_t base, range, percent, position;
    } kRows[] = {
        {0, 100, 50, 50},    {40, 100, 50, 70}, {0, 0, 30, 30}, {50, 40, 5, 55}, {0, INT32_MAX, 100, INT32_MAX},
        {10, 1000, 33, 336},
    };
    for (const auto& r : kRows)
        EXPECT_EQ(GNProgressPosition(r.base, r.range, r.percent), r.position) << r.base << " " << r.range;
}

namespace {

// A component that records what reaches its extra handler.
class ExtraEventProbe : public GNIPWorksComponent<HTTP> {
public:
    int FireExtraEvent(int id, void*) override
    {
        extraIds.push_back(id);
        return 7;
    }
    std::vector<int> extraIds;
};

}  // namespace

TEST_F(HTTPClientTest, EventsAboveTenThousandReachTheExtraHandler)
{
    script_.Queue(IPWORKS_HTTP_METHOD_GET,
                  Step().Raises(Event::Other(10003)).Raises(Event::Other(2)).Raises(Event::Connected(0)));
    ExtraEventProbe probe;
    probe.Do(IPWORKS_HTTP_METHOD_GET, "http://h/");
    EXPECT_EQ(probe.extraIds, std::vector<int>{3});
    const auto events = script_.CallsOf(IPWORKS_HTTP_METHOD_GET).at(0).events;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].result, 7);
    EXPECT_EQ(events[1].result, 0);  // no handler for that id
    EXPECT_EQ(events[2].result, 0);  // a handler that is not overridden
}

TEST_F(HTTPClientTest, ConnectionTestReportsTheLastConnectedEvent)
{
    std::unique_ptr<PNMacHTTPConnectionTestImp> test(GNGetFactory()->CreateHTTPConnectionTest());
    EXPECT_FALSE(test->IsConnected());
    script_.Queue(IPWORKS_HTTP_METHOD_GET, Step().Raises(Event::Connected(0)).Returns(151));
    EXPECT_EQ(test->TestConnection(GBuffer("http://h/")), 151);
    EXPECT_TRUE(test->IsConnected());
    script_.Queue(IPWORKS_HTTP_METHOD_GET, Step().Returns(10061));
    EXPECT_EQ(test->TestConnection(GBuffer("http://h/")), 10061);
    EXPECT_TRUE(test->IsConnected());  // no Connected event: the flag stays
    script_.Queue(IPWORKS_HTTP_METHOD_GET, Step().Raises(Event::Connected(10061)).Returns(10061));
    test->TestConnection(GBuffer("http://h/"));
    EXPECT_FALSE(test->IsConnected());
    EXPECT_EQ(script_.CallsOf(IPWORKS_HTTP_METHOD_GET).at(0).params.at(0), "http://h/");
}

TEST(GNHTTPFacade, NeedsAStartedKit)
{
    EXPECT_EQ(CodeRaisedBy([] { GNHTTP http(false, false); }), 10111001);
    EXPECT_EQ(CodeRaisedBy([] { GNHTTP http(true, false); }), 10111001);
    ASSERT_TRUE(GNNetworkInit(0));
    EXPECT_EQ(CodeRaisedBy([] { GNHTTP http(true, false); }), 0);
    GNNetworkTerminate();
}
