// Tests of the multipart HTTP client against the scripted fake upload component: what a POST hands
// the component, how results become exceptions, the routing after each request kind, and the
// upload object's handlers.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <memory>
#include <thread>

#include "network/core/GNFactory.h"
#include "base/core/GProgressDisplay.h"
#include "tests/network/support/fake/IPWorksFake.h"
#include "compat/ipworks/IPWorksWebUpload.h"
#include "tests/network/support/NetworkTestSupport.h"

using namespace network_test;

namespace {

class MimeClientTest : public KitTest {
protected:
    std::unique_ptr<GNHTTPImp> MakeUploader()
    {
        auto client = std::unique_ptr<GNHTTPImp>(GNGetFactory()->CreateHTTP(true, false));
        client->SetURL(GString("http://h/form"));
        return client;
    }

    Script script_{ipworks::Kind::WebUpload};
};

}  // namespace

TEST_F(MimeClientTest, APostHandsTheFormAndSettingsToTheUploadComponent)
{
    TempFolder folder;
    const std::string file = folder / "name.txt";
    WriteFile(file, "content");
    script_.Queue(IPWORKS_WEBUPLOAD_METHOD_UPLOAD,
                  Step()
                      .SetsText(IPWORKS_WEBUPLOAD_PROP_STATUS_LINE, "HTTP/1.1 201 Created")
                      .Raises(Event::Transfer(IPWORKS_DIRECTION_FROM_SERVER, "answer")));
    auto client = MakeUploader();
    client->SetTimeout(7);
    client->SetOtherHeaders(GBuffer("X-A: 1"));
    client->SetUser(GString("user"));
    client->SetPassword(GString("secret"));
    GTable<GBufferPair> fields;
    fields.Append(GBufferPair{Bytes("a"), Bytes("1")});
    fields.Append(GBufferPair{Bytes("b"), Bytes("2")});
    client->SetFormFields(fields);
    GTable<GNFileField> files;
    files.Append(GNFileField{Bytes("f"), PathOf(file)});
    client->SetFileFields(files);
    client->SetRequestBody(GBuffer("never sent"), GBuffer("text/plain"));
    QuietDisplay display;
    display.SetRange(-1);
    GBuffer response("old");
    client->Post(response, &display);

    EXPECT_EQ(BytesOf(response), "answer");
    EXPECT_EQ(display.GetRange(), INT32_MAX);
    EXPECT_EQ(display.GetPosition(), -1);
    EXPECT_EQ(StatusOf(*client), 201);

    const auto calls = script_.Calls();
    const std::vector<std::pair<int, std::vector<std::string>>> expected = {
        {IPWORKS_WEBUPLOAD_METHOD_RESET, {}},
        {IPWORKS_WEBUPLOAD_METHOD_ADD_FILE, {"f", file, "name.txt"}},
        {IPWORKS_WEBUPLOAD_METHOD_ADD_FIELD, {"a", "1"}},
        {IPWORKS_WEBUPLOAD_METHOD_ADD_FIELD, {"b", "2"}},
        {IPWORKS_WEBUPLOAD_METHOD_CONFIG, {"EncodeURL=true"}},
        {IPWORKS_WEBUPLOAD_METHOD_UPLOAD, {}},
    };
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].method, expected[i].first) << i;
        EXPECT_EQ(calls[i].params, expected[i].second) << i;
    }
    const auto& upload = calls.back();
    EXPECT_EQ(upload.Text(IPWORKS_WEBUPLOAD_PROP_URL), "http://h/form");
    EXPECT_EQ(upload.Number(IPWORKS_WEBUPLOAD_PROP_TIMEOUT), 7);
    EXPECT_EQ(upload.Text(IPWORKS_WEBUPLOAD_PROP_OTHER_HEADERS), "X-A: 1");
    EXPECT_EQ(upload.Number(IPWORKS_WEBUPLOAD_PROP_AUTH_SCHEME), 0);
    EXPECT_EQ(upload.Text(IPWORKS_WEBUPLOAD_PROP_USER), "user");
    EXPECT_EQ(upload.Text(IPWORKS_WEBUPLOAD_PROP_PASSWORD), "secret");
    EXPECT_FALSE(upload.Has(IPWORKS_WEBUPLOAD_PROP_LOCAL_FILE));
}

TEST_F(MimeClientTest, UploadResultsBecomeNetworkErrors)
{
    const struct {
        int result;
        const char* text;
        int32_t raised;
    } kCases[] = {
        {IPWORKS_ERR_HTTP_STATUS, "[151] HTTP status 500", 10111145},
        {IPWORKS_ERR_CONNECTION_REFUSED, "Connection refused", 10111088},
        {0, "[201] Timed out", 10111010},
        {0, "Operation would block", 10111062},
        {99999, "Unknown", 10111001},
    };
    for (const auto& c : kCases) {
        script_.Queue(IPWORKS_WEBUPLOAD_METHOD_UPLOAD,
                      Step().Raises(Event::Error(c.result, c.text)).Returns(c.result, c.text));
        auto client = MakeUploader();
        GBuffer response;
        EXPECT_EQ(CodeRaisedBy([&] { client->Post(response, nullptr); }), c.raised) << c.text;
        GString text;
        client->GetLastError(text);
        EXPECT_EQ(Utf8Of(text), c.text);
        GTable<GString> errors;
        client->GetErrors(errors);
        ASSERT_EQ(errors.Count(), 1);
        EXPECT_EQ(Utf8Of(errors[0]), c.text);
    }
}

// Before any request nothing answers; a cancel during an upload interrupts the upload component and
// the interrupted upload reports the cancel.
TEST_F(MimeClientTest, CancelInterruptsTheUploadAndRoutingFollowsTheKind)
{
    auto client = MakeUploader();
    GString version, reason;
    int32_t code = 0;
    EXPECT_FALSE(client->GetStatus(version, code, reason));
    EXPECT_EQ(client->GetResponseHeaderCount(), 0);

    script_.Queue(IPWORKS_WEBUPLOAD_METHOD_UPLOAD, Step().WaitsForInterrupt());
    GBuffer response;
    int32_t raised = 0;
    std::thread upload([&] { raised = CodeRaisedBy([&] { client->Post(response, nullptr); }); });
    networktest::WaitUntil([&] { return script_.Waiting() > 0; }, 10000);
    client->Cancel();
    upload.join();
    EXPECT_EQ(raised, 10111016);
    EXPECT_EQ(script_.Interrupts(), 1);
    EXPECT_FALSE(client->GetStatus(version, code, reason));
}

TEST_F(MimeClientTest, TheEleventhRedirectOfAnUploadIsRefused)
{
    Step redirects;
    for (int i = 0; i < 11; ++i)
        redirects.Raises(Event::Redirect("http://h/next"));
    script_.Queue(IPWORKS_WEBUPLOAD_METHOD_UPLOAD, redirects);
    auto client = MakeUploader();
    GBuffer response;
    client->Post(response, nullptr);
    const auto fired = script_.CallsOf(IPWORKS_WEBUPLOAD_METHOD_UPLOAD).at(0).events;
    ASSERT_EQ(fired.size(), 11u);
    EXPECT_EQ(fired[9].accept, 1);
    EXPECT_EQ(fired[10].accept, 0);
}

// The upload decides on certificates as the client's HTTP object does, with its trusted setting.
TEST_F(MimeClientTest, CertificatesAreJudgedAsForHTTP)
{
    const std::string pinned = "pinned certificate bytes";
    const struct {
        bool acceptAny;
        const char* status;
        std::string certificate;
        int32_t raised;
    } kCases[] = {
        {false, "OK", "any", 0},
        {false, "certificate has expired", pinned, 10111198},
        {true, "certificate has expired", pinned, 0},
        {true, "self-signed certificate", "other", 10111198},
    };
    for (const auto& c : kCases) {
        script_.Queue(IPWORKS_WEBUPLOAD_METHOD_UPLOAD,
                      Step().Raises(Event::SSLServerAuthentication(c.certificate, c.status)));
        auto client = std::unique_ptr<GNHTTPImp>(GNGetFactory()->CreateHTTP(true, c.acceptAny));
        dynamic_cast<GNIPWorksHTTPImp<HTTP>&>(*client).GetKitObject().AddTrustedCertificate(Bytes(pinned));
        GBuffer response;
        EXPECT_EQ(CodeRaisedBy([&] { client->Post(response, nullptr); }), c.raised) << c.status;
        EXPECT_EQ(script_.CallsOf(IPWORKS_WEBUPLOAD_METHOD_UPLOAD).back().events.at(0).accept, c.raised ? 0 : 1);
    }
}
