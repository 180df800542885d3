// Tests of multipart uploads against real servers on the loopback interface: the scripted server
// echoes the form it received, nginx serves TLS with the test certificates.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "network/core/GNFactory.h"
#include "network/http/GNIPWorksHTTPMimeImp.h"
#include "base/core/GProgressDisplay.h"
#include "tests/network/support/NetworkTestSupport.h"
#include "tests/network/support/NginxServer.h"
#include "tests/network/support/ScriptedHttpServer.h"

using namespace network_test;
using networktest::CertificateKind;

namespace {

struct ReceivedPart {
    std::string headers;
    std::string content;
};

// Splits a multipart body at its boundary; empty when the body is not one.
std::vector<ReceivedPart> PartsOf(const std::string& body, const std::string& contentType)
{
    const size_t at = contentType.find("boundary=");
    if (at == std::string::npos)
        return {};
    const std::string delimiter = "--" + contentType.substr(at + 9);
    std::vector<ReceivedPart> parts;
    size_t start = body.find(delimiter);
    while (start != std::string::npos) {
        start += delimiter.size();
        if (body.compare(start, 2, "--") == 0)
            break;
        const size_t next = body.find("\r\n" + delimiter, start);
        const size_t split = body.find("\r\n\r\n", start);
        if (next == std::string::npos || split == std::string::npos || split > next)
            return {};
        parts.push_back({body.substr(start + 2, split - start - 2), body.substr(split + 4, next - split - 4)});
        start = next + 2;
    }
    return parts;
}

std::string AllBytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(char(i));
    return bytes + "\r\n--not-a-boundary\r\n";
}

class RecordingDisplay : public GProgressDisplay {
public:
    std::vector<int32_t> positions;

protected:
    void OnPositionChanged(int32_t position) override { positions.push_back(position); }
    void OnRangeChanged(int32_t) override {}
    void OnTextChanged() override {}
};

class UploadLoopbackTest : public KitTest {
protected:
    static std::unique_ptr<GNHTTPImp> MakeUploader(bool acceptAnyCertificate = false)
    {
        return std::unique_ptr<GNHTTPImp>(GNGetFactory()->CreateHTTP(true, acceptAnyCertificate));
    }

    // An uploader of one file field "file" holding `size` bytes of `fill`, written into the folder.
    static std::unique_ptr<GNHTTPImp> MakeFileUploader(const TempFolder& folder, const std::string& url, size_t size,
                                                       char fill)
    {
        const std::string file = folder / "big.bin";
        WriteFile(file, std::string(size, fill));
        auto client = MakeUploader();
        client->SetURL(GString(url.c_str()));
        GTable<GNFileField> files;
        files.Append(GNFileField{Bytes("file"), PathOf(file)});
        client->SetFileFields(files);
        return client;
    }

    static std::string HeaderOf(GNHTTPImp& client, const std::string& name)
    {
        for (int32_t i = 0; i < client.GetResponseHeaderCount(); ++i) {
            GBuffer found, value;
            client.GetResponseHeaderName(i, found);
            client.GetResponseHeaderValue(i, value);
            if (BytesOf(found) == name)
                return BytesOf(value);
        }
        return std::string();
    }
};

using ScriptedUploadTest = WithScriptedServer<UploadLoopbackTest>;

}  // namespace

// Names, values and files arrive byte for byte, files first and each list in its order; a name
// cannot end its header line or add one.
TEST_F(ScriptedUploadTest, FieldsAndFilesArriveByteForByte)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "Dossier é");
    const std::string pathFile = folder / "Dossier é/Résumé ü.bin";
    const std::string textFile = folder / "plain.txt";
    WriteFile(pathFile, AllBytes());
    WriteFile(textFile, "plain text\n");

    auto client = MakeUploader();
    client->SetURL(Url("/echo-body"));
    GTable<GNFileField> files;
    files.Append(GNFileField{Bytes("pièce"), PathOf(pathFile)});
    client->SetFileFields(files);
    GTable<GBufferPair> paths;
    paths.Append(GBufferPair{Bytes("texte"), Bytes(textFile)});
    client->SetFileFieldPaths(paths);
    GTable<GBufferPair> fields;
    fields.Append(GBufferPair{Bytes("clé"), Bytes(AllBytes())});
    fields.Append(GBufferPair{Bytes("x\"\r\nX-Injected: 1"), Bytes("")});
    client->SetFormFields(fields);
    client->SetRequestBody(GBuffer("ignored"), GBuffer("text/plain"));
    GBuffer response;
    client->Post(response, nullptr);

    EXPECT_EQ(StatusOf(*client), 200);
    EXPECT_EQ(HeaderOf(*client, "X-Received-Method"), "POST");
    const auto parts = PartsOf(BytesOf(response), HeaderOf(*client, "X-Received-Type"));
    ASSERT_EQ(parts.size(), 4u) << BytesOf(response);
    EXPECT_NE(parts[0].headers.find("Content-Disposition: form-data; name=\"pièce\"; filename=\"Résumé ü.bin\""),
              std::string::npos)
        << parts[0].headers;
    EXPECT_EQ(parts[0].content, AllBytes());
    EXPECT_NE(parts[1].headers.find("name=\"texte\"; filename=\"plain.txt\""), std::string::npos) << parts[1].headers;
    EXPECT_EQ(parts[1].content, "plain text\n");
    EXPECT_EQ(parts[2].headers, "Content-Disposition: form-data; name=\"clé\"");
    EXPECT_EQ(parts[2].content, AllBytes());
    EXPECT_EQ(parts[3].headers, "Content-Disposition: form-data; name=\"x%22%0D%0AX-Injected: 1\"");
    EXPECT_EQ(parts[3].content, "");
    EXPECT_EQ(BytesOf(response).find("ignored"), std::string::npos);
}

// Only the answer reaches the response buffer, while the display follows the form's sending.
TEST_F(ScriptedUploadTest, TheResponseHoldsOnlyTheAnswer)
{
    TempFolder folder;
    auto client = MakeFileUploader(folder, server_->Url("/status/200?body=stored"), 4 * 1024 * 1024, 'b');
    RecordingDisplay display;
    display.SetRange(1000);
    display.SetPosition(200);
    display.positions.clear();
    GBuffer response;
    client->Post(response, &display);
    EXPECT_EQ(BytesOf(response), "stored");
    ASSERT_FALSE(display.positions.empty());
    EXPECT_GT(display.positions.front(), 200);
    EXPECT_EQ(display.GetPosition(), 1000);
}

TEST_F(ScriptedUploadTest, AnErrorStatusRaisesAndKeepsItsBody)
{
    auto client = MakeUploader();
    client->SetURL(Url("/status/500?body=%7B%22error%22%3A%22kept%22%7D"));
    GTable<GBufferPair> fields;
    fields.Append(GBufferPair{Bytes("a"), Bytes("1")});
    client->SetFormFields(fields);
    GBuffer response;
    EXPECT_EQ(CodeRaisedBy([&] { client->Post(response, nullptr); }), 10111145);
    EXPECT_EQ(BytesOf(response), "{\"error\":\"kept\"}");
    EXPECT_EQ(StatusOf(*client), 500);
    GTable<GString> errors;
    client->GetErrors(errors);
    EXPECT_EQ(errors.Count(), 1);
    GString text;
    client->GetLastError(text);
    EXPECT_FALSE(text.IsEmpty());
}

// A redirect that keeps the method sends the whole form again; one that turns it into a GET does not.
TEST_F(ScriptedUploadTest, RedirectsResendTheFormOnlyWhenTheMethodIsKept)
{
    const struct {
        int code;
        const char* method;
        bool withForm;
    } kCases[] = {{307, "POST", true}, {308, "POST", true}, {303, "GET", false}, {302, "GET", false}};
    for (const auto& c : kCases) {
        auto client = MakeUploader();
        client->SetURL(Url("/redirect-to?url=/echo-body&code=" + std::to_string(c.code)));
        GTable<GBufferPair> fields;
        fields.Append(GBufferPair{Bytes("field"), Bytes("value")});
        client->SetFormFields(fields);
        GBuffer response;
        client->Post(response, nullptr);
        EXPECT_EQ(HeaderOf(*client, "X-Received-Method"), c.method) << c.code;
        const auto parts = PartsOf(BytesOf(response), HeaderOf(*client, "X-Received-Type"));
        ASSERT_EQ(parts.size(), c.withForm ? 1u : 0u) << c.code;
        if (c.withForm) {
            EXPECT_EQ(parts[0].content, "value");
        }
    }
}

TEST_F(ScriptedUploadTest, TenRedirectsAreFollowedAndTheEleventhIsRefused)
{
    auto client = MakeUploader();
    GBuffer response;
    client->SetURL(Url("/redirect/10"));
    client->Post(response, nullptr);
    EXPECT_EQ(BytesOf(response), "arrived");
    client->SetURL(Url("/redirect/11"));
    CodeRaisedBy([&] { client->Post(response, nullptr); });
    EXPECT_NE(BytesOf(response), "arrived");
}

TEST_F(ScriptedUploadTest, AFileThatCannotBeReadStopsTheUpload)
{
    TempFolder folder;
    for (const char* name : {"missing.bin", "manquant é.bin"}) {
        auto client = MakeUploader();
        client->SetURL(Url("/echo-body"));
        GTable<GNFileField> files;
        files.Append(GNFileField{Bytes("file"), PathOf(folder / name)});
        client->SetFileFields(files);
        GBuffer response("old");
        EXPECT_EQ(CodeRaisedBy([&] { client->Post(response, nullptr); }), 10111188) << name;
        EXPECT_EQ(StatusOf(*client), -1) << name;
    }
}

// A field name, a file field's name or a file field's path holding NUL would reach the server
// cut: the upload is refused before anything is sent (the URL names a closed port, so anything
// sent would fail otherwise), and the last error names what holds it.
TEST_F(UploadLoopbackTest, ANameHoldingNulIsRefusedBeforeAnythingIsSent)
{
    const networktest::LoopbackPort closed(networktest::LoopbackPort::Use::Closed);
    const std::string url = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/x";
    TempFolder folder;
    WriteFile(folder / "f.txt", "file");
    const std::string nul("\0", 1);
    const struct {
        const char* what;
        std::function<void(GNHTTPImp&)> set;
        const char* error;
    } kCases[] = {
        {"field name",
         [&](GNHTTPImp& client) {
             GTable<GBufferPair> fields;
             fields.Append(GBufferPair{Bytes("na" + nul + "me"), Bytes("value")});
             client.SetFormFields(fields);
         },
         "The field name holds a NUL character"},
        {"file field name",
         [&](GNHTTPImp& client) {
             GTable<GNFileField> files;
             files.Append(GNFileField{Bytes("fi" + nul + "le"), PathOf(folder / "f.txt")});
             client.SetFileFields(files);
         },
         "The field name holds a NUL character"},
        {"file field path",
         [&](GNHTTPImp& client) {
             GTable<GBufferPair> paths;
             paths.Append(GBufferPair{Bytes("file"), Bytes(folder / "f.txt" + nul + "x")});
             client.SetFileFieldPaths(paths);
         },
         "The file name holds a NUL character"},
    };
    for (const auto& c : kCases) {
        auto client = MakeUploader();
        client->SetURL(GString(url.c_str()));
        c.set(*client);
        GBuffer response;
        EXPECT_EQ(CodeRaisedBy([&] { client->Post(response, nullptr); }), 10111127) << c.what;
        GString error;
        client->GetLastError(error);
        EXPECT_EQ(Utf8Of(error), c.error) << c.what;
    }
}

// Cancel interrupts a running upload, which then reports the cancel.
TEST_F(ScriptedUploadTest, CancelInterruptsARunningUpload)
{
    TempFolder folder;
    auto client = MakeFileUploader(folder, server_->Url("/stall"), 8 * 1024 * 1024, 'c');
    CancellingDisplay display(*client);
    GBuffer response;
    EXPECT_EQ(CodeRaisedBy([&] { client->Post(response, &display); }), 10111016);
    EXPECT_TRUE(display.cancelled);
}

TEST_F(UploadLoopbackTest, ServerCertificatesAreVerifiedAsForHTTP)
{
    networktest::NginxServer server;
    if (!server.IsRunning())
        GTEST_SKIP() << server.Why();
    const struct {
        const char* what;
        CertificateKind kind;
        bool trustCA;
        int32_t raised;
    } kCases[] = {
        // nginx refuses a POST to a file (405): the request went through the handshake.
        {"own CA trusted", CertificateKind::Valid, true, 10111145},
        {"own CA unknown", CertificateKind::Valid, false, 10111198},
        {"wrong host", CertificateKind::WrongHost, true, 10111198},
        {"expired", CertificateKind::Expired, true, 10111198},
        {"self-signed", CertificateKind::SelfSigned, true, 10111198},
    };
    server.WriteFile("form", "x");
    for (const auto& c : kCases) {
        auto client = MakeUploader(true);
        if (c.trustCA)
            dynamic_cast<GNIPWorksHTTPImp<HTTP>&>(*client).GetKitObject().SetTrustedAuthorities(
                PathOf(server.CaFile()));
        client->SetURL(GString(server.HttpsUrl(c.kind, "/form").c_str()));
        GTable<GBufferPair> fields;
        fields.Append(GBufferPair{Bytes("a"), Bytes("1")});
        client->SetFormFields(fields);
        GBuffer response;
        EXPECT_EQ(CodeRaisedBy([&] { client->Post(response, nullptr); }), c.raised) << c.what;
        EXPECT_EQ(StatusOf(*client), c.raised == 10111198 ? -1 : 405) << c.what;
    }
}
