#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/core/GNonCopyable.h"
#include "base/files/GPathName.h"
#include "base/text/GString.h"
#include "base/core/GTable.h"

class GProgressDisplay;

// The kit's e-mail sender: one message per Send over SMTP, with a user-facing error text and a
// technical detail text when the send failed.
class GNSendEmailImp : private GNonCopyable {
public:
    virtual ~GNSendEmailImp() = default;
    // The SMTP log-on; an empty user or password is not sent.
    virtual void SetCredentials(const GString& user, const GString& password) = 0;
    virtual void SetHTMLFlag(bool html) = 0;
    // Builds and sends one message; true on success. Names may be empty; the port is used as an
    // unsigned 16-bit number. The display, when given, is moved while the message travels.
    virtual bool Send(const GBuffer& server, int32_t port, const GString& senderAddress, const GString& senderName,
                      const GString& recipientAddress, const GString& recipientName, const GString& subject,
                      const GString& body, const GTable<GPathName>& attachments, GProgressDisplay* progress) = 0;
    virtual const GString& GetErrorMessage() = 0;  // empty after a success
    virtual const GString& GetErrorDetails() = 0;  // empty after a success
    virtual int32_t GetTimeout() = 0;              // seconds; 60 unless set
    virtual void SetTimeout(int32_t seconds) = 0;
};
