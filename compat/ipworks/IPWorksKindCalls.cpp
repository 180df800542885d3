// The C calls of every component kind (IPWorks_HTTP_Create and its like), each handed to the generic
// component dispatch: one expansion per kind, all in this file.
#include "compat/ipworks/IPWorksComponent.h"
#include "compat/ipworks/IPWorksFTP.h"
#include "compat/ipworks/IPWorksHTMLMailer.h"
#include "compat/ipworks/IPWorksHTTP.h"
#include "compat/ipworks/IPWorksLDAP.h"
#include "compat/ipworks/IPWorksPing.h"
#include "compat/ipworks/IPWorksSFTP.h"
#include "compat/ipworks/IPWorksUDPPort.h"
#include "compat/ipworks/IPWorksWebUpload.h"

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

IPWORKS_DEFINE_KIND_CALLS(HTTP, IPWorksHTTP, ipworks::Kind::HTTP)
IPWORKS_DEFINE_KIND_CALLS(UDPPort, IPWorksUDPPort, ipworks::Kind::UDPPort)
IPWORKS_DEFINE_KIND_CALLS(Ping, IPWorksPing, ipworks::Kind::Ping)
IPWORKS_DEFINE_KIND_CALLS(FTP, IPWorksFTP, ipworks::Kind::FTP)
IPWORKS_DEFINE_KIND_CALLS(LDAP, IPWorksLDAP, ipworks::Kind::LDAP)
IPWORKS_DEFINE_KIND_CALLS(HTMLMailer, IPWorksHTMLMailer, ipworks::Kind::HTMLMailer)
IPWORKS_DEFINE_LIBRARY_KIND_CALLS(IPWorksSSH, SFTP, IPWorksSFTP, ipworks::Kind::SFTP)
IPWORKS_DEFINE_KIND_CALLS(WebUpload, IPWorksWebUpload, ipworks::Kind::WebUpload)
