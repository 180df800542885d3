#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "network/mail/GNIPWorksHTMLMailerImp.h"
#include "network/mail/GNSendEmailImp.h"
#include "network/transfer/GNStagedLocalFile.h"

template <class T>
class GNIPWorksSendEmailImp;

// The e-mail sender over the mail component: sets the component's properties in a fixed order,
// connects, sends and disconnects, and composes the error texts of a failed send.
template <>
class GNIPWorksSendEmailImp<HTMLMailer> : public GNSendEmailImp {
public:
    // Takes ownership of the mailer.
    explicit GNIPWorksSendEmailImp(GNIPWorksHTMLMailerImp* mailer);
    ~GNIPWorksSendEmailImp() override;

    void SetCredentials(const GString& user, const GString& password) override;
    void SetHTMLFlag(bool html) override { html_ = html; }
    bool Send(const GBuffer& server, int32_t port, const GString& senderAddress, const GString& senderName,
              const GString& recipientAddress, const GString& recipientName, const GString& subject,
              const GString& body, const GTable<GPathName>& attachments, GProgressDisplay* progress) override;
    const GString& GetErrorMessage() override { return errorMessage_; }
    const GString& GetErrorDetails() override { return errorDetails_; }
    int32_t GetTimeout() override { return timeout_; }
    void SetTimeout(int32_t seconds) override { timeout_ = seconds; }

    // Server certificates (DER) accepted beyond the component's own verification.
    void SetTrustedServerCertificates(const GTable<GBuffer>& certificates);
    GNIPWorksHTMLMailerImp& GetMailer() { return *mailer_; }

private:
    struct Step;
    int32_t RunMessageSteps(const GBuffer& server, int32_t port, const GString& senderAddress,
                            const GString& senderName, const GString& recipientAddress, const GString& recipientName,
                            const GString& subject, const GString& body, int32_t* prefix);
    // The staging objects stay in `staged` until the send ends.
    int32_t SetAttachments(const GTable<GPathName>& attachments,
                           std::vector<std::unique_ptr<GNStagedLocalFile>>& staged);
    void ComposeError(int32_t code, int32_t prefix);

    std::unique_ptr<GNIPWorksHTMLMailerImp> mailer_;
    GString errorMessage_;
    GString errorDetails_;
    GString user_;
    GString password_;
    bool html_ = true;
    int32_t timeout_ = 60;
};
