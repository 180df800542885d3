#pragma once

#include "base/core/GBuffer.h"

// A reachability test for an HTTP server: one GET to a URL, reporting whether a connection was made.
class PNMacHTTPConnectionTestImp {
public:
    virtual ~PNMacHTTPConnectionTestImp() = default;
    // The components' result of the GET, unchanged (0 for success); raises nothing.
    virtual int TestConnection(const GBuffer& url) = 0;
    // Whether the last connection attempt of any test on this object succeeded.
    virtual bool IsConnected() = 0;

protected:
    bool connected_ = false;
};
