// Implements the HTTP component over libcurl.
#include "IPWorksComponent.h"
#include "IPWorksHTTP.h"

namespace ipworks {

namespace {

class HTTPComponent final : public Component {
public:
    using Component::Component;
    int Set(int, int, const void*, int) override { return Fail(IPWORKS_ERR_INVALID_VALUE, "Not built yet"); }
    void* Get(int, int, int*, int64_t*) override { return nullptr; }
    int Do(int, int, void*[], int[]) override { return Fail(IPWORKS_ERR_INVALID_VALUE, "Not built yet"); }
    bool IsInterrupt(int method) const override { return method == IPWORKS_HTTP_METHOD_INTERRUPT; }
};

}  // namespace

std::unique_ptr<Component> CreateHTTPComponent(IPWorksEventSink sink, void* context)
{
    return std::make_unique<HTTPComponent>(sink, context);
}

}  // namespace ipworks
