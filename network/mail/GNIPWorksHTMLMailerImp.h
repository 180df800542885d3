#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "network/core/GNIPWorksComponent.h"
#include "base/text/GString.h"
#include "base/core/GTable.h"
#include "network/mail/HTMLMailer.h"

class GProgressDisplay;

// The part of the mail component every mailer shares: the attached progress display and the trail
// of the last protocol lines.
template <class T>
class GNIPWorksBaseHTMLMailerImp : public GNIPWorksComponent<T> {
public:
    static constexpr int32_t kTrailLines = 5;

    ~GNIPWorksBaseHTMLMailerImp() override = 0;

    // With a display: its position -1 becomes 0, its range -1 the largest int32; the base is its position.
    void AttachProgress(GProgressDisplay* display);
    void DetachProgress() { progress_ = nullptr; }
    void ClearTrail() { trail_.Clear(); }
    const GTable<GString>& GetTrail() const { return trail_; }
    // The trail's lines joined by line feeds.
    GString GetTrailText() const;

protected:
    void AddTrailLine(const GString& line);
    void MoveProgress(int32_t percent);

private:
    GProgressDisplay* progress_ = nullptr;
    int32_t basePosition_ = 0;
    GTable<GString> trail_;
};

// The mail sender's component: keeps the last 10 error texts and the last 5 protocol lines,
// decides on the server certificate and moves the attached progress display.
class GNIPWorksHTMLMailerImp : public GNIPWorksBaseHTMLMailerImp<HTMLMailer> {
public:
    // mode 1: TLS from the start; otherwise StartTLS.
    explicit GNIPWorksHTMLMailerImp(int32_t mode);
    ~GNIPWorksHTMLMailerImp() override;

    int FireError(IPWorksMailerErrorEvent& event) override;
    int FireProtocolTrail(IPWorksMailerPITrailEvent& event) override;
    int FireSSLServerAuthentication(IPWorksMailerSSLServerAuthenticationEvent& event) override;
    int FireTransfer(IPWorksMailerTransferEvent& event) override;

    // Server certificates (DER) accepted although the verification rejected them.
    void SetTrustedServerCertificates(const GTable<GBuffer>& certificates) { trusted_ = certificates; }

private:
    GTable<GBuffer> trusted_;
};

extern template class GNIPWorksBaseHTMLMailerImp<HTMLMailer>;
