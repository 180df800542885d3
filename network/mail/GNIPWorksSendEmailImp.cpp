// Implements the e-mail sender over the mail component: the order of its settings, the sender and
// recipient header texts, attachments, progress, and the user-facing error text composed from the
// failing step and the component's error code.
#include "network/mail/GNIPWorksSendEmailImp.h"

#include <climits>

#include "base/text/GASCIIEncoding.h"
#include "network/core/internal/GNMessageIds.h"
#include "network/mail/GNEmailHeader.h"
#include "network/mail/internal/GNMailErrorMap.h"
#include "base/core/GProgressDisplay.h"
#include "base/core/GScopeExit.h"
#include "base/messages/GStringTables.h"
#include "base/text/GUTF8Encoding.h"

namespace {

constexpr int32_t kFirewallError = 118;

GString Text(int32_t id)
{
    return GLookupString(unsigned(id));
}

GString Utf8(const char* bytes)
{
    return GString(bytes ? bytes : "", GUTF8Encoding::GetInstance(), true);
}

GBuffer Ascii(const GString& text)
{
    GBuffer ascii;
    text.ConvertTo(ascii, GASCIIEncoding::GetInstance());
    return ascii;
}

GBuffer Utf8Bytes(const GString& text)
{
    return text.ToBuffer(GUTF8Encoding::GetInstance());
}

// An address is plain printable ASCII, checked before any conversion (which would put a substitute
// character in place of the rest), and carries no angle brackets into the header or the envelope.
bool IsSafeAddress(const GString& address)
{
    const GBuffer bytes = Utf8Bytes(address);
    for (int32_t i = 0; i < bytes.GetLength(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes.GetBytes()[i]);
        if (c < 0x20 || c > 0x7E || c == '<' || c == '>')
            return false;
    }
    return !bytes.IsEmpty();
}

// Display names go as encoded words, set off from the address by a blank (RFC 2047); an encoded
// word may not stand inside quotes, so the recipient's name is not quoted.
GBuffer SenderText(const GBuffer& address, const GString& name)
{
    if (name.IsEmpty())
        return address;
    return GNEncodeHeaderText(name, true) + GBuffer(" <") + address + GBuffer(">");
}

GBuffer RecipientText(const GBuffer& address, const GString& name)
{
    GBuffer angled = GBuffer("<") + address + GBuffer(">");
    if (name.IsEmpty())
        return angled;
    return GNEncodeHeaderText(name, true) + GBuffer(" ") + angled;
}

}  // namespace

GNIPWorksSendEmailImp<HTMLMailer>::GNIPWorksSendEmailImp(GNIPWorksHTMLMailerImp* mailer) : mailer_(mailer)
{
}

GNIPWorksSendEmailImp<HTMLMailer>::~GNIPWorksSendEmailImp() = default;

void GNIPWorksSendEmailImp<HTMLMailer>::SetCredentials(const GString& user, const GString& password)
{
    user_ = user;
    password_ = password;
}

void GNIPWorksSendEmailImp<HTMLMailer>::SetTrustedServerCertificates(const GTable<GBuffer>& certificates)
{
    if (mailer_)
        mailer_->SetTrustedServerCertificates(certificates);
}

// Runs the settings of the message in order; the first failure gives its code and prefix.
int32_t GNIPWorksSendEmailImp<HTMLMailer>::RunMessageSteps(const GBuffer& server, int32_t port,
                                                           const GString& senderAddress, const GString& senderName,
                                                           const GString& recipientAddress,
                                                           const GString& recipientName, const GString& subject,
                                                           const GString& body, int32_t* prefix)
{
    GNIPWorksHTMLMailerImp& kit = *mailer_;
    *prefix = kGNMailErrInitialise;
    if (int32_t code = kit.Do(IPWORKS_MAILER_METHOD_RESET, nullptr))
        return code;
    *prefix = kGNMailErrServer;
    if (int32_t code = kit.SetText(IPWORKS_MAILER_PROP_MAIL_SERVER, server.GetCString()))
        return code;
    *prefix = kGNMailErrPort;
    if (int32_t code = kit.SetInt(IPWORKS_MAILER_PROP_MAIL_PORT, int32_t(uint16_t(port))))
        return code;
    *prefix = kGNMailErrInitialise;
    if (!user_.IsEmpty())
        if (int32_t code = kit.SetText(IPWORKS_MAILER_PROP_USER, Ascii(user_).GetCString()))
            return code;
    if (!password_.IsEmpty())
        if (int32_t code = kit.SetText(IPWORKS_MAILER_PROP_PASSWORD, Ascii(password_).GetCString()))
            return code;
    if (!IsSafeAddress(senderAddress))
        return IPWORKS_MAILER_ERR_NO_SENDER;
    const GBuffer sender = Ascii(senderAddress);
    if (int32_t code = kit.SetText(IPWORKS_MAILER_PROP_FROM, SenderText(sender, senderName).GetCString()))
        return code;
    if (!IsSafeAddress(recipientAddress))
        return IPWORKS_MAILER_ERR_NO_RECIPIENT;
    const GBuffer recipient = Ascii(recipientAddress);
    if (int32_t code = kit.SetText(IPWORKS_MAILER_PROP_SEND_TO, RecipientText(recipient, recipientName).GetCString()))
        return code;
    if (int32_t code = kit.SetText(IPWORKS_MAILER_PROP_SUBJECT, GNEncodeHeaderText(subject, true).GetCString()))
        return code;
    if (int32_t code = kit.SetInt(IPWORKS_MAILER_PROP_HTML, html_ ? 1 : 0))
        return code;
    return kit.SetText(IPWORKS_MAILER_PROP_BODY, Utf8Bytes(body).GetCString());
}

// Attachments reach the component by their native path, which it reads as bytes.
int32_t GNIPWorksSendEmailImp<HTMLMailer>::SetAttachments(const GTable<GPathName>& attachments,
                                                          std::vector<std::unique_ptr<GNStagedLocalFile>>& staged)
{
    GNIPWorksHTMLMailerImp& kit = *mailer_;
    kit.Do(IPWORKS_MAILER_METHOD_CONFIG, "OverrideFilename=true");
    kit.SetInt(IPWORKS_MAILER_PROP_ATTACHMENT_COUNT, attachments.Count());
    for (int32_t i = 0; i < attachments.Count(); ++i) {
        GBuffer name = Utf8Bytes(attachments[i].GetName());
        if (int32_t code = kit.SetText(IPWORKS_MAILER_PROP_ATTACHMENT_NAME, name.GetCString(), i))
            return code;
        // A path the component cannot take as ASCII is handed over as a staged copy.
        staged.emplace_back(new GNStagedLocalFile(attachments[i], true));
        if (int32_t code = kit.SetText(IPWORKS_MAILER_PROP_ATTACHMENT_FILE, staged.back()->GetKitPath(), i))
            return code;
    }
    return 0;
}

bool GNIPWorksSendEmailImp<HTMLMailer>::Send(const GBuffer& server, int32_t port, const GString& senderAddress,
                                             const GString& senderName, const GString& recipientAddress,
                                             const GString& recipientName, const GString& subject, const GString& body,
                                             const GTable<GPathName>& attachments, GProgressDisplay* progress)
{
    if (!mailer_)
        return false;
    GNIPWorksHTMLMailerImp& kit = *mailer_;
    errorMessage_ = GString();
    errorDetails_ = GString();
    kit.ClearErrors();
    kit.ClearTrail();
    const GScopeExit detach([&kit] { kit.DetachProgress(); });

    std::vector<std::unique_ptr<GNStagedLocalFile>> staged;
    int32_t prefix = kGNMailErrInitialise;
    int32_t code = RunMessageSteps(server, port, senderAddress, senderName, recipientAddress, recipientName, subject,
                                   body, &prefix);
    if (code == 0) {
        prefix = kGNMailErrInitialise;
        code = SetAttachments(attachments, staged);
    }
    if (code == 0) {
        kit.SetInt(IPWORKS_MAILER_PROP_TIMEOUT, timeout_);
        kit.AttachProgress(progress);
        if (progress)
            progress->SetText(Text(kGNMailSending));
        prefix = kGNMailErrConnect;
        code = kit.Do(IPWORKS_MAILER_METHOD_CONNECT, nullptr);
        if (code == 0) {
            prefix = kGNMailErrSend;
            code = kit.Do(IPWORKS_MAILER_METHOD_SEND, nullptr);
        }
        if (progress)
            progress->SetPosition(progress->GetRange());
        kit.DetachProgress();
        kit.Do(IPWORKS_MAILER_METHOD_DISCONNECT, nullptr);
    }
    if (code != 0)
        ComposeError(code, prefix);
    return code == 0;
}

void GNIPWorksSendEmailImp<HTMLMailer>::ComposeError(int32_t code, int32_t prefix)
{
    if (code == 0)
        return;
    GString message = Text(prefix);
    message.Append(Text(GNMailMessageIdForResult(code)));
    const int32_t alternative = GNMailAlternativeCause(code);
    if (alternative != 0) {
        message.Append(Text(kGNMailOrText));
        message.Append(Text(alternative));
    }
    GString codeText = Text(kGNMailErrCodeText);
    codeText.Format(GString(code));
    message.Append(codeText);
    if (prefix != kGNMailErrInitialise && (code == kFirewallError || code == IPWORKS_MAILER_ERR_PROTOCOL)) {
        GString detail = Utf8(mailer_->GetText(IPWORKS_MAILER_PROP_LAST_REPLY));
        if (!detail.IsEmpty()) {
            GString line = Text(kGNMailDetail);
            line.Format(detail);
            message.Append(GString("\n"));
            message.Append(line);
        }
    }
    errorMessage_ = message;
    const GTable<GString>& errors = mailer_->GetErrors();
    errorDetails_ = errors.IsEmpty() ? mailer_->GetTrailText() : errors[errors.Count() - 1];
}
