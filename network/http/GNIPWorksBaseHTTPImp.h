#pragma once

#include "network/core/GNIPWorksComponent.h"

// A component of the HTTP kind as the HTTP client sees it: its kind, and the proxy options it adds.
template <class T>
class GNIPWorksBaseHTTPImp : public GNIPWorksComponent<T> {
public:
    virtual int GetKind() = 0;
    virtual void ApplyProxyOptions() {}
};
