// Defines the C calls of one component kind by handing each to the generic component dispatch.
#pragma once

#include "compat/ipworks/IPWorksComponent.h"

// Prefix: the calls' name part (UDPPort gives IPWorks_UDPPort_Create ...); Handle: the opaque handle
// type; KindValue: the ipworks::Kind row of the component.
#define IPWORKS_DEFINE_KIND_CALLS(Prefix, Handle, KindValue)                                                           \
    IPWORKS_DEFINE_LIBRARY_KIND_CALLS(IPWorks, Prefix, Handle, KindValue)

// The same for a kind whose calls carry another library prefix (IPWorksSSH_SFTP_Create ...).
#define IPWORKS_DEFINE_LIBRARY_KIND_CALLS(Library, Prefix, Handle, KindValue)                                          \
    Handle* Library##_##Prefix##_Create(IPWorksEventSink sink, void* context)                                          \
    {                                                                                                                  \
        return reinterpret_cast<Handle*>(ipworks::Create(KindValue, sink, context));                                   \
    }                                                                                                                  \
    int Library##_##Prefix##_Destroy(Handle* component)                                                                \
    {                                                                                                                  \
        return ipworks::Destroy(reinterpret_cast<ipworks::Component*>(component));                                     \
    }                                                                                                                  \
    int Library##_##Prefix##_Set(Handle* component, int property, int index, const void* value, int length)            \
    {                                                                                                                  \
        return ipworks::Set(reinterpret_cast<ipworks::Component*>(component), property, index, value, length);         \
    }                                                                                                                  \
    void* Library##_##Prefix##_Get(Handle* component, int property, int index, int* length, int64_t* value64)          \
    {                                                                                                                  \
        return ipworks::Get(reinterpret_cast<ipworks::Component*>(component), property, index, length, value64);       \
    }                                                                                                                  \
    int Library##_##Prefix##_Do(Handle* component, int method, int paramCount, void* params[], int paramLengths[])     \
    {                                                                                                                  \
        return ipworks::Do(reinterpret_cast<ipworks::Component*>(component), method, paramCount, params,               \
                           paramLengths);                                                                              \
    }                                                                                                                  \
    const char* Library##_##Prefix##_GetLastError(Handle* component)                                                   \
    {                                                                                                                  \
        return ipworks::LastError(reinterpret_cast<ipworks::Component*>(component));                                   \
    }                                                                                                                  \
    int Library##_##Prefix##_GetLastErrorCode(Handle* component)                                                       \
    {                                                                                                                  \
        return ipworks::LastErrorCode(reinterpret_cast<ipworks::Component*>(component));                               \
    }
