// Defines the C calls of one component kind (create, destroy, set, get, do, last error) over the
// generic component dispatch, so that every kind's calls behave alike.
#pragma once

#include "IPWorksComponent.h"

#define IPWORKS_DEFINE_CALLS(Name, KindValue)                                                           \
    IPWorks##Name* IPWorks_##Name##_Create(IPWorksEventSink sink, void* context)                        \
    {                                                                                                   \
        return reinterpret_cast<IPWorks##Name*>(ipworks::Create(KindValue, sink, context));             \
    }                                                                                                   \
    int IPWorks_##Name##_Destroy(IPWorks##Name* component)                                              \
    {                                                                                                   \
        return ipworks::Destroy(reinterpret_cast<ipworks::Component*>(component));                      \
    }                                                                                                   \
    int IPWorks_##Name##_Set(IPWorks##Name* component, int property, int index, const void* value,      \
                             int length)                                                                \
    {                                                                                                   \
        return ipworks::Set(reinterpret_cast<ipworks::Component*>(component), property, index, value,   \
                            length);                                                                    \
    }                                                                                                   \
    void* IPWorks_##Name##_Get(IPWorks##Name* component, int property, int index, int* length,          \
                               int64_t* value64)                                                        \
    {                                                                                                   \
        return ipworks::Get(reinterpret_cast<ipworks::Component*>(component), property, index, length,  \
                            value64);                                                                   \
    }                                                                                                   \
    int IPWorks_##Name##_Do(IPWorks##Name* component, int method, int paramCount, void* params[],       \
                            int paramLengths[])                                                         \
    {                                                                                                   \
        return ipworks::Do(reinterpret_cast<ipworks::Component*>(component), method, paramCount, params, \
                           paramLengths);                                                               \
    }                                                                                                   \
    const char* IPWorks_##Name##_GetLastError(IPWorks##Name* component)                                 \
    {                                                                                                   \
        return ipworks::LastError(reinterpret_cast<ipworks::Component*>(component));                    \
    }                                                                                                   \
    int IPWorks_##Name##_GetLastErrorCode(IPWorks##Name* component)                                     \
    {                                                                                                   \
        return ipworks::LastErrorCode(reinterpret_cast<ipworks::Component*>(component));                \
    }
