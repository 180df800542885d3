// Implements the upload component's event handlers and the adding of form parts.
#include "network/http/GNIPWorksWebUploadImp.h"

#include <climits>

#include "network/http/GNIPWorksDepHTTPImp.h"
#include "network/http/internal/GNHTTPEventRules.h"
#include "base/core/GProgressDisplay.h"

int GNIPWorksWebUploadImp::AddFile(const GBuffer& fieldName, const GBuffer& kitPath, const GBuffer& fileName)
{
    // Names and the path go with their lengths, so that the component sees every byte of them.
    const void* params[3] = {fieldName.GetCString(), kitPath.GetCString(), fileName.GetCString()};
    const int lengths[3] = {fieldName.GetLength(), kitPath.GetLength(), fileName.GetLength()};
    return DoWith(IPWORKS_WEBUPLOAD_METHOD_ADD_FILE, 3, params, lengths);
}

int GNIPWorksWebUploadImp::AddField(const GBuffer& name, const GBuffer& value)
{
    // An empty value still goes as a (zero-terminated) text, so that the field is sent empty.
    const void* params[2] = {name.GetCString(), value.GetCString()};
    const int lengths[2] = {name.GetLength(), value.GetLength()};
    return DoWith(IPWORKS_WEBUPLOAD_METHOD_ADD_FIELD, 2, params, lengths);
}

// The position is not reset: the upload continues from where the display stands.
void GNIPWorksWebUploadImp::AttachProgress(GProgressDisplay* display)
{
    progress_ = display;
    if (!display)
        return;
    progressBase_ = display->GetPosition();
    if (display->GetRange() == -1)
        display->SetRange(INT32_MAX);
}

void GNIPWorksWebUploadImp::ClearRequestLinks()
{
    bodyTarget_ = nullptr;
    progress_ = nullptr;
}

int GNIPWorksWebUploadImp::FireSSLServerAuthentication(IPWorksWebUploadSSLServerAuthenticationEvent& event)
{
    if (certificateSettings_) {
        certificateSettings_->DecideOnCertificate(event);
        return 0;
    }
    GNDecideOnCertificate(event, false);
    return 0;
}

int GNIPWorksWebUploadImp::FireTransfer(IPWorksWebUploadTransferEvent& event)
{
    if (bodyTarget_ && event.data && event.length > 0) {
        GNCheckBodyFits(*bodyTarget_, event.length);
        bodyTarget_->Append(event.data, event.length);
    }
    return 0;
}

int GNIPWorksWebUploadImp::FireUploadProgress(IPWorksWebUploadUploadProgressEvent& event)
{
    if (progress_)
        progress_->SetPosition(GNProgressPosition(progressBase_, progress_->GetRange(), event.percentDone));
    return 0;
}
