// Implements the HTTP component's calls by handing them to the generic component dispatch.
#include "IPWorksHTTP.h"

#include "IPWorksComponent.h"

namespace {

ipworks::Component* AsComponent(IPWorksHTTP* handle)
{
    return reinterpret_cast<ipworks::Component*>(handle);
}

}  // namespace

IPWorksHTTP* IPWorks_HTTP_Create(IPWorksEventSink sink, void* context)
{
    return reinterpret_cast<IPWorksHTTP*>(ipworks::Create(ipworks::Kind::HTTP, sink, context));
}

int IPWorks_HTTP_Destroy(IPWorksHTTP* component)
{
    return ipworks::Destroy(AsComponent(component));
}

int IPWorks_HTTP_Set(IPWorksHTTP* component, int property, int index, const void* value, int length)
{
    return ipworks::Set(AsComponent(component), property, index, value, length);
}

void* IPWorks_HTTP_Get(IPWorksHTTP* component, int property, int index, int* length, int64_t* value64)
{
    return ipworks::Get(AsComponent(component), property, index, length, value64);
}

int IPWorks_HTTP_Do(IPWorksHTTP* component, int method, int paramCount, void* params[],
                    int paramLengths[])
{
    return ipworks::Do(AsComponent(component), method, paramCount, params, paramLengths);
}

const char* IPWorks_HTTP_GetLastError(IPWorksHTTP* component)
{
    return ipworks::LastError(AsComponent(component));
}

int IPWorks_HTTP_GetLastErrorCode(IPWorksHTTP* component)
{
    return ipworks::LastErrorCode(AsComponent(component));
}
