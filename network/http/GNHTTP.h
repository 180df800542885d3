#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/core/GNonCopyable.h"
#include "base/text/GString.h"

class GNHTTPImp;
class GProgressDisplay;

// The HTTP client the programs use: owns one client made by the network factory and passes the
// everyday operations on. The network kit must be started for its whole life.
class GNHTTP : private GNonCopyable {
public:
    // Throws GNException kGNErrInternal when the kit is not started.
    GNHTTP(bool mime, bool acceptAnyCertificate);
    virtual ~GNHTTP();

    void SetTimeout(int32_t seconds);
    void SetURL(const GString& url);
    void SetRequestBody(const GBuffer& body, const GBuffer& contentType);
    void Post(GBuffer& response, GProgressDisplay* progress);
    void Get(GBuffer& response, GProgressDisplay* progress);
    bool GetStatus(GString& version, int32_t& code, GString& reason);
    void GetLastError(GString& text);

private:
    GNHTTPImp* implementation_;
};
