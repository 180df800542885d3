// Tests of the e-mail sender against a real SMTP server on the loopback interface (aiosmtpd),
// checking what the server received byte for byte.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "network/core/GNFactory.h"
#include "network/mail/GNIPWorksSendEmailImp.h"
#include "network/mail/GNSendEmailImp.h"
#include "base/core/GProgressDisplay.h"
#include "tests/network/support/NetworkTestSupport.h"
#include "tests/network/support/ServerProcess.h"
#include "tests/network/support/SmtpRecorder.h"
#include "tests/network/support/TestCertificates.h"

using namespace network_test;
using networktest::SmtpOptions;
using networktest::SmtpRecorder;

namespace {

std::string Decode(const std::string& text, bool base64)
{
    if (base64)
        return DecodeBase64(text);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {  // quoted-printable
        if (text[i] == '=' && i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
            i += 2;
        } else if (text[i] == '=' && i + 2 < text.size()) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The header block of a message or part and the body after it.
std::pair<std::string, std::string> Split(const std::string& bytes)
{
    size_t end = bytes.find("\r\n\r\n");
    return {bytes.substr(0, end + 2), end == std::string::npos ? "" : bytes.substr(end + 4)};
}

// The parts of a multipart body, by its boundary.
std::vector<std::string> Parts(const std::string& headers, const std::string& body)
{
    size_t at = headers.find("boundary=");
    std::string boundary = headers.substr(at + 9, headers.find("\r\n", at) - at - 9);
    if (!boundary.empty() && boundary.front() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
    std::vector<std::string> parts;
    std::string marker = "--" + boundary;
    for (size_t start = body.find(marker); start != std::string::npos;) {
        start += marker.size();
        if (body.compare(start, 2, "--") == 0)
            break;
        size_t next = body.find("\r\n" + marker, start);
        parts.push_back(body.substr(start + 2, next - start - 2));
        start = next == std::string::npos ? next : next + 2;
    }
    return parts;
}

class SendEmailTest : public KitTest {
protected:
    static std::unique_ptr<GNSendEmailImp> MakeSender(int mode = 0)
    {
        return std::unique_ptr<GNSendEmailImp>(GNGetFactory()->CreateSendEmail(mode));
    }

    static bool SendTo(GNSendEmailImp& sender, int port, const std::string& server = "127.0.0.1",
                       const std::string& recipient = "bob@example.org",
                       const GTable<GPathName>& attachments = GTable<GPathName>(), GProgressDisplay* display = nullptr)
    {
        return sender.Send(Bytes(server), port, Utf8("ann@example.org"), Utf8("Ann"), Utf8(recipient), Utf8(""),
                           Utf8("Hello"), Utf8("Body"), attachments, display);
    }
};

TEST_F(SendEmailTest, MessageArrivesByteForByte)
{
    SmtpRecorder server(SmtpOptions{"mailer:s3cret pass", "", "", false});
    if (!server.IsRunning())
        GTEST_SKIP() << "aiosmtpd did not start";
    networktest::PrivateFolder folder("attachments");
    std::string binary;
    for (int i = 0; i < 3000; ++i)
        binary += char(i * 7 % 256);
    std::string longName = "R\xC3\xA9sum\xC3\xA9 \xE2\x80\x94 " + std::string(40, 'x') + " \xC3\xA4.pdf";
    WriteFile(folder.File("plain.txt"), "plain attachment\n");
    WriteFile(folder.File(longName), binary);
    GTable<GPathName> attachments;
    attachments.Append(PathOf(folder.File("plain.txt")));
    attachments.Append(PathOf(folder.File(longName)));
    std::string subject = "Gr\xC3\xBC\xC3\x9F"
                          "e aus K\xC3\xB6ln \xE2\x80\x94 a subject long enough to take two words";
    std::string body = "<p>Gr\xC3\xBC\xC3\x9F"
                       "e</p>\nline two = x\n";

    auto sender = MakeSender();
    sender->SetCredentials(Utf8("mailer"), Utf8("s3cret pass"));
    QuietDisplay display;
    display.SetRange(-1);
    ASSERT_TRUE(sender->Send(Bytes("127.0.0.1"), server.Port(), Utf8("ann@example.org"), Utf8("Ann \xC3\x84"),
                             Utf8("bob@example.org"), Utf8("Bob \xC3\x9C"), Utf8(subject), Utf8(body), attachments,
                             &display))
        << Utf8Of(sender->GetErrorMessage()) << " / " << Utf8Of(sender->GetErrorDetails());
    EXPECT_TRUE(sender->GetErrorMessage().IsEmpty());
    EXPECT_TRUE(sender->GetErrorDetails().IsEmpty());
    EXPECT_EQ(display.GetRange(), INT32_MAX);
    EXPECT_EQ(display.GetPosition(), INT32_MAX);

    auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].envelope.find("\"from\": \"ann@example.org\""), std::string::npos) << messages[0].envelope;
    EXPECT_NE(messages[0].envelope.find("\"to\": [\"bob@example.org\"]"), std::string::npos);
    EXPECT_NE(messages[0].envelope.find("\"login\": \"mailer\""), std::string::npos) << messages[0].envelope;

    auto [headers, content] = Split(messages[0].bytes);
    EXPECT_NE(headers.find("\r\nFrom: =?UTF-8?B?QW5uIMOE?= <ann@example.org>\r\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("\r\nTo: =?UTF-8?B?Qm9iIMOc?= <bob@example.org>\r\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("\r\nSubject: =?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4g4oCUIGEgc3ViamVjdCBsb25nIGVu?=\r\n"
                           " =?UTF-8?B?b3VnaCB0byB0YWtlIHR3byB3b3Jkcw==?=\r\n"),
              std::string::npos)
        << headers;

    std::vector<std::string> parts = Parts(headers, content);
    ASSERT_EQ(parts.size(), 3u);
    auto [bodyHeaders, bodyText] = Split(parts[0]);
    EXPECT_NE(bodyHeaders.find("Content-Type: text/html; charset=UTF-8\r\n"), std::string::npos) << bodyHeaders;
    EXPECT_EQ(Decode(bodyText, false), "<p>Gr\xC3\xBC\xC3\x9F"
                                       "e</p>\r\nline two = x\r\n");

    auto [plainHeaders, plainText] = Split(parts[1]);
    EXPECT_NE(plainHeaders.find("Content-Disposition: attachment; filename=\"plain.txt\"\r\n"), std::string::npos)
        << plainHeaders;
    EXPECT_EQ(Decode(plainText, true), "plain attachment\n");

    auto [fileHeaders, fileText] = Split(parts[2]);
    EXPECT_NE(fileHeaders.find("Content-Disposition: attachment; "
                               "filename*0*=UTF-8''R%C3%A9sum%C3%A9%20%E2%80%94%20xxxxxxxxxxxxxxxxxxxxxx;\r\n"
                               " filename*1*=xxxxxxxxxxxxxxxxxx%20%C3%A4.pdf\r\n"),
              std::string::npos)
        << fileHeaders;
    EXPECT_EQ(Decode(fileText, true), binary);
    for (const std::string& line : {std::string("Content-Disposition"), std::string("Content-Type")})
        EXPECT_EQ(fileHeaders.find(line), fileHeaders.rfind(line)) << "one " << line << " header";
}

TEST_F(SendEmailTest, FailedStepsComposeTheirMessages)
{
    SmtpRecorder server(SmtpOptions{"mailer:right", "", "", false});
    if (!server.IsRunning())
        GTEST_SKIP() << "aiosmtpd did not start";
    auto sender = MakeSender();

    sender->SetCredentials(Utf8("mailer"), Utf8("right"));
    EXPECT_FALSE(SendTo(*sender, server.Port(), "127.0.0.1", "reject@example.org"));
    EXPECT_EQ(Utf8Of(sender->GetErrorMessage()),
              "Error while sending the e-mail: SMTP protocol error (error code: 161)\n"
              "Detailed description: \"550 5.1.1 No such user here\"");

    // A log-on refused: the trail shows the mechanism, never the credentials.
    sender->SetCredentials(Utf8("mailer"), Utf8("wrong-password"));
    EXPECT_FALSE(SendTo(*sender, server.Port()));
    EXPECT_EQ(Utf8Of(sender->GetErrorMessage())
                  .rfind("Error while sending the e-mail: SMTP protocol error (error code: 161)", 0),
              0u)
        << Utf8Of(sender->GetErrorMessage());
    auto& mailer = dynamic_cast<GNIPWorksSendEmailImp<HTMLMailer>&>(*sender).GetMailer();
    std::string trail = Utf8Of(mailer.GetTrailText());
    EXPECT_EQ(trail.find("wrong-password"), std::string::npos) << trail;
    EXPECT_EQ(trail.find("bWFpbGVy"), std::string::npos) << trail;  // "mailer" in Base64
    EXPECT_NE(trail.find("Client: AUTH PLAIN\nServer: 334 \nClient: ****\n"), std::string::npos) << trail;

    const networktest::LoopbackPort closed(networktest::LoopbackPort::Use::Closed);
    EXPECT_FALSE(SendTo(*sender, closed.Port()));
    EXPECT_EQ(Utf8Of(sender->GetErrorMessage()),
              "Error while connecting with the SMTP server: Connection refused (error code: 10061)");
    EXPECT_FALSE(sender->GetErrorDetails().IsEmpty());
    EXPECT_TRUE(server.Messages().empty());
}

// Addresses that could add header lines or envelope commands, or that are not plain printable
// ASCII (a conversion would put a substitute character in their place), are refused before anything
// is sent.
TEST_F(SendEmailTest, UnsafeAddressesAreRefused)
{
    SmtpRecorder server;
    if (!server.IsRunning())
        GTEST_SKIP() << "aiosmtpd did not start";
    auto sender = MakeSender();
    struct Case {
        std::string from;
        std::string to;
        const char* message;
    } cases[] = {
        {"ann@example.org\r\nBcc: eve@example.org", "bob@example.org",
         "Error while initializing e-mail send operation: Please specify a sender (from) (error code: 164)"},
        {"ann@example.org", "bob@example.org>\r\nRCPT TO:<eve@example.org",
         "Error while initializing e-mail send operation: Please specify a recipient (error code: 165)"},
        {"ann@example.org", std::string("bob@example.org\0eve", 19),
         "Error while initializing e-mail send operation: Please specify a recipient (error code: 165)"},
        {"", "bob@example.org",
         "Error while initializing e-mail send operation: Please specify a sender (from) (error code: 164)"},
        {"ann@example.org",
         "bob\x01"
         "example.org",
         "Error while initializing e-mail send operation: Please specify a recipient (error code: 165)"},
        {"ann@example.org",
         "b\xC3\xB6"
         "b@example.org",
         "Error while initializing e-mail send operation: Please specify a recipient (error code: 165)"},
        {"ann\t@example.org", "bob@example.org",
         "Error while initializing e-mail send operation: Please specify a sender (from) (error code: 164)"},
        {"\xE2\x80\x8B"
         "ann@example.org",
         "bob@example.org",
         "Error while initializing e-mail send operation: Please specify a sender (from) (error code: 164)"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(sender->Send(Bytes("127.0.0.1"), server.Port(), Utf8(c.from), Utf8(""), Utf8(c.to), Utf8(""),
                                  Utf8("s"), Utf8("b"), GTable<GPathName>(), nullptr));
        EXPECT_EQ(Utf8Of(sender->GetErrorMessage()), c.message) << c.to;
    }
    EXPECT_TRUE(server.Messages().empty());
}

// StartTLS: the certificate is verified; a trusted server certificate is accepted beyond that.
TEST_F(SendEmailTest, ServerCertificatesAreVerified)
{
    networktest::PrivateFolder folder("smtpcerts");
    std::unique_ptr<networktest::TestCertificates> certificates;
    try {
        certificates = std::make_unique<networktest::TestCertificates>(folder.Path());
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    using networktest::CertificateKind;
    SmtpRecorder server(SmtpOptions{"", certificates->CertificateFile(CertificateKind::Valid),
                                    certificates->KeyFile(CertificateKind::Valid), false});
    if (!server.IsRunning())
        GTEST_SKIP() << "aiosmtpd did not start";
    auto sender = MakeSender();
    EXPECT_FALSE(SendTo(*sender, server.Port(), "localhost"));
    EXPECT_EQ(Utf8Of(sender->GetErrorMessage()),
              "Error while sending the e-mail: Invalid Part Index or Error verifying certificate (error code: 280)");
    EXPECT_TRUE(server.Messages().empty());

    std::string der;
    ASSERT_TRUE(networktest::RunProgram({"/usr/bin/openssl", "x509", "-in",
                                         certificates->CertificateFile(CertificateKind::Valid), "-outform", "DER",
                                         "-out", folder.File("valid.der")}));
    der = ReadFile(folder.File("valid.der"));
    GTable<GBuffer> trusted;
    trusted.Append(Bytes(der));
    dynamic_cast<GNIPWorksSendEmailImp<HTMLMailer>&>(*sender).SetTrustedServerCertificates(trusted);
    EXPECT_TRUE(SendTo(*sender, server.Port(), "localhost")) << Utf8Of(sender->GetErrorMessage());
    EXPECT_EQ(server.Messages().size(), 1u);
}

TEST(MailComponentTest, OnlyLoopbackPeersMayLogOnInPlainText)
{
    struct Case {
        const char* address;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.8.9.10", true},
        {"::1", true},
        {"::ffff:127.0.0.1", true},
        {"10.0.0.1", false},
        {"192.0.2.7", false},
        {"::ffff:192.0.2.7", false},
        {"2001:db8::1", false},
        {"localhost", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ipworks::IsLoopbackAddressText(c.address), c.loopback) << c.address;
}

}  // namespace
