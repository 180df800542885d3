// Implements the mail sender's component: the protocol trail, the progress display, the error list
// and the decision on the server certificate.
#include "network/mail/GNIPWorksHTMLMailerImp.h"

#include <climits>
#include <cstring>

#include "base/core/GProgressDisplay.h"
#include "base/text/GUTF8Encoding.h"

namespace {

const char* const kTrailPrefixes[] = {"Client: ", "Server: ", "Info: "};

}  // namespace

template <class T>
GNIPWorksBaseHTMLMailerImp<T>::~GNIPWorksBaseHTMLMailerImp() = default;

template <class T>
void GNIPWorksBaseHTMLMailerImp<T>::AttachProgress(GProgressDisplay* display)
{
    progress_ = display;
    if (!display)
        return;
    if (display->GetPosition() == -1)
        display->SetPosition(0);
    basePosition_ = display->GetPosition();
    if (display->GetRange() == -1)
        display->SetRange(INT32_MAX);
}

template <class T>
GString GNIPWorksBaseHTMLMailerImp<T>::GetTrailText() const
{
    GString text;
    for (int32_t i = 0; i < trail_.Count(); ++i) {
        if (i > 0)
            text.Append(GString("\n"));
        text.Append(trail_[i]);
    }
    return text;
}

template <class T>
void GNIPWorksBaseHTMLMailerImp<T>::AddTrailLine(const GString& line)
{
    while (trail_.Count() >= kTrailLines)
        trail_.RemoveAt(0);
    trail_.Append(line);
}

template <class T>
void GNIPWorksBaseHTMLMailerImp<T>::MoveProgress(int32_t percent)
{
    if (!progress_)
        return;
    int64_t span = int64_t(progress_->GetRange()) - basePosition_;
    int64_t position = span > 0 ? basePosition_ + int64_t(percent) * span / 100 : int64_t(basePosition_) + percent;
    progress_->SetPosition(int32_t(position > INT32_MAX ? INT32_MAX : position));
}

template class GNIPWorksBaseHTMLMailerImp<HTMLMailer>;

GNIPWorksHTMLMailerImp::GNIPWorksHTMLMailerImp(int32_t mode)
{
    SetInt(IPWORKS_MAILER_PROP_SSL_START_MODE, mode == 1 ? 1 : 0);
}

GNIPWorksHTMLMailerImp::~GNIPWorksHTMLMailerImp() = default;

int GNIPWorksHTMLMailerImp::FireError(IPWorksMailerErrorEvent& event)
{
    AddError(event.description);
    return 0;
}

int GNIPWorksHTMLMailerImp::FireProtocolTrail(IPWorksMailerPITrailEvent& event)
{
    bool known = event.direction >= 0 && event.direction < 3;
    GString line(known ? kTrailPrefixes[event.direction] : "Unknown: ");
    line.Append(GString(event.message ? event.message : "", GUTF8Encoding::GetInstance(), true));
    AddTrailLine(line);
    return 0;
}

int GNIPWorksHTMLMailerImp::FireSSLServerAuthentication(IPWorksMailerSSLServerAuthenticationEvent& event)
{
    bool verified = event.status && std::strcmp(event.status, "OK") == 0;
    GBuffer certificate(reinterpret_cast<const char*>(event.certificate),
                        event.certificate && event.certificateLength > 0 ? event.certificateLength : 0);
    event.accept = verified || (!certificate.IsEmpty() && trusted_.Find(certificate) >= 0) ? 1 : 0;
    return 0;
}

int GNIPWorksHTMLMailerImp::FireTransfer(IPWorksMailerTransferEvent& event)
{
    MoveProgress(event.percentDone);
    return 0;
}
