// The event handlers the HTTP and the upload components take alike, over either component's base.
#pragma once

#include <cstdint>

#include "compat/ipworks/IPWorksHTTP.h"
#include "network/http/internal/GNHTTPEventRules.h"

// Errors join the component's error list, and a request follows at most kRedirectsPerRequest
// redirects (the upload kind's events are the HTTP kind's).
template <class Base>
class GNRequestEventHandlers : public Base {
public:
    static constexpr int32_t kRedirectsPerRequest = 10;

    int FireError(IPWorksHTTPErrorEvent& event) override
    {
        this->AddError(event.description);
        return 0;
    }

    int FireRedirect(IPWorksHTTPRedirectEvent& event) override
    {
        GNLimitRedirect(redirectAllowance_, event.accept);
        return 0;
    }

    // Before each request.
    void ResetRedirectAllowance() { redirectAllowance_ = kRedirectsPerRequest; }

private:
    int32_t redirectAllowance_ = 0;
};
