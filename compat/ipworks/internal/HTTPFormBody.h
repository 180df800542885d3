// A multipart form that the HTTP component sends as the body of a POST in place of its own body, so
// that the upload component reuses the HTTP component's requests, redirects and certificate checks.
#pragma once

#include "compat/ipworks/IPWorksComponent.h"

#include <curl/curl.h>

#include <memory>

namespace ipworks {

class HTTPFormBody {
public:
    virtual ~HTTPFormBody() = default;
    // The form for one request sent on `easy`; the caller frees it after the transfer. Null when
    // a part cannot be read.
    virtual curl_mime* Build(CURL* easy) = 0;
};

// An HTTP component whose POST sends `form` (not owned; it must outlive the component). Besides
// the answer's Transfer events it reports the form's sending as Transfer events of direction 0
// without data.
std::unique_ptr<Component> CreateFormSendingHTTPComponent(IPWorksEventSink sink, void* context, HTTPFormBody* form);

}  // namespace ipworks
