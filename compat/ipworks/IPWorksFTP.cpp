// Implements the FTP component's calls by handing them to the generic component dispatch.
#include "IPWorksFTP.h"

#include "IPWorksComponent.h"

namespace {

ipworks::Component* AsComponent(IPWorksFTP* handle)
{
    return reinterpret_cast<ipworks::Component*>(handle);
}

}  // namespace

IPWorksFTP* IPWorks_FTP_Create(IPWorksEventSink sink, void* context)
{
    return reinterpret_cast<IPWorksFTP*>(ipworks::Create(ipworks::Kind::FTP, sink, context));
}

int IPWorks_FTP_Destroy(IPWorksFTP* component)
{
    return ipworks::Destroy(AsComponent(component));
}

int IPWorks_FTP_Set(IPWorksFTP* component, int property, int index, const void* value, int length)
{
    return ipworks::Set(AsComponent(component), property, index, value, length);
}

void* IPWorks_FTP_Get(IPWorksFTP* component, int property, int index, int* length, int64_t* value64)
{
    return ipworks::Get(AsComponent(component), property, index, length, value64);
}

int IPWorks_FTP_Do(IPWorksFTP* component, int method, int paramCount, void* params[],
                    int paramLengths[])
{
    return ipworks::Do(AsComponent(component), method, paramCount, params, paramLengths);
}

const char* IPWorks_FTP_GetLastError(IPWorksFTP* component)
{
    return ipworks::LastError(AsComponent(component));
}

int IPWorks_FTP_GetLastErrorCode(IPWorksFTP* component)
{
    return ipworks::LastErrorCode(AsComponent(component));
}
