// Implements the tables from errno values to socket result codes and from result codes to texts.
#include "compat/ipworks/internal/IPWorksResults.h"

#include "compat/ipworks/IPWorksCommon.h"

#include <cerrno>

namespace ipworks {

namespace {

struct ErrnoResult {
    int error;
    int result;
};

constexpr ErrnoResult kErrnoResults[] = {
    {EINTR, IPWORKS_ERR_SOCKET_INTERRUPTED},
    {EACCES, IPWORKS_ERR_ACCESS},
    {EMFILE, IPWORKS_ERR_TOO_MANY_FILES},
    {ENFILE, IPWORKS_ERR_TOO_MANY_FILES},
    {EADDRINUSE, IPWORKS_ERR_ADDRESS_IN_USE},
    {EADDRNOTAVAIL, IPWORKS_ERR_ADDRESS_NOT_AVAILABLE},
    {ENETDOWN, IPWORKS_ERR_NETWORK_DOWN},
    {ENETUNREACH, IPWORKS_ERR_NETWORK_UNREACHABLE},
    {ECONNABORTED, IPWORKS_ERR_CONNECTION_ABORTED},
    {ECONNRESET, IPWORKS_ERR_CONNECTION_RESET},
    {EPIPE, IPWORKS_ERR_CONNECTION_RESET},
    {ENOBUFS, IPWORKS_ERR_NO_BUFFER_SPACE},
    {ETIMEDOUT, IPWORKS_ERR_CONNECTION_TIMED_OUT},
    {ECONNREFUSED, IPWORKS_ERR_CONNECTION_REFUSED},
    {EHOSTDOWN, IPWORKS_ERR_HOST_DOWN},
    {EHOSTUNREACH, IPWORKS_ERR_NO_ROUTE_TO_HOST},
};

struct ResultText {
    int result;
    const char* text;
};

constexpr ResultText kResultTexts[] = {
    {IPWORKS_ERR_BUSY, "A method is already running"},
    {IPWORKS_ERR_BAD_REPLY, "The server's answer could not be read"},
    {IPWORKS_ERR_HTTP_STATUS, "HTTP protocol error"},
    {IPWORKS_ERR_BAD_URL, "The URL is not a valid http or https URL"},
    {IPWORKS_ERR_RANGE_NOT_SUPPORTED, "The server does not support ranges"},
    {IPWORKS_ERR_BAD_INDEX, "Index out of range"},
    {IPWORKS_ERR_TRANSFER, "The transfer failed"},
    {IPWORKS_ERR_TIMEOUT, "Timeout"},
    {IPWORKS_ERR_INVALID_VALUE, "Invalid property, method or value"},
    {IPWORKS_ERR_SECURE_CONNECTION, "The secure connection could not be set up"},
    {IPWORKS_ERR_CERTIFICATE_REFUSED, "The server certificate was not accepted"},
    {IPWORKS_ERR_INTERRUPTED, "Interrupted"},
    {IPWORKS_ERR_LOCAL_FILE, "Could not open or write the local file"},
    {IPWORKS_ERR_OUT_OF_MEMORY, "Out of memory"},
    {IPWORKS_ERR_LOCAL_FILE_CHANGED, "The local file changed while the download ran"},
    {IPWORKS_ERR_LOCAL_ATTRIBUTES, "The download could not keep the local file's attributes"},
    {IPWORKS_ERR_CONNECTION_DROPPED, "Connection dropped by the server"},
    {IPWORKS_ERR_SOCKET_INTERRUPTED, "Interrupted system call"},
    {IPWORKS_ERR_ACCESS, "Permission denied"},
    {IPWORKS_ERR_TOO_MANY_FILES, "Too many open files"},
    {IPWORKS_ERR_ADDRESS_IN_USE, "Address already in use"},
    {IPWORKS_ERR_ADDRESS_NOT_AVAILABLE, "Cannot assign requested address"},
    {IPWORKS_ERR_NETWORK_DOWN, "Network is down"},
    {IPWORKS_ERR_NETWORK_UNREACHABLE, "Network is unreachable"},
    {IPWORKS_ERR_CONNECTION_ABORTED, "Connection aborted"},
    {IPWORKS_ERR_CONNECTION_RESET, "Connection reset by peer"},
    {IPWORKS_ERR_NO_BUFFER_SPACE, "No buffer space available"},
    {IPWORKS_ERR_CONNECTION_TIMED_OUT, "Connection timed out"},
    {IPWORKS_ERR_CONNECTION_REFUSED, "Connection refused"},
    {IPWORKS_ERR_HOST_DOWN, "Host is down"},
    {IPWORKS_ERR_NO_ROUTE_TO_HOST, "No route to host"},
    {IPWORKS_ERR_HOST_NOT_FOUND, "Host not found"},
    {IPWORKS_ERR_HOST_TRY_AGAIN, "Host not found, try again"},
    {IPWORKS_ERR_HOST_NO_RECOVERY, "Host look-up failed"},
    {IPWORKS_ERR_HOST_NO_ADDRESS, "The host name has no address"},
};

}  // namespace

int ResultOfSocketErrno(int error, int fallback)
{
    for (const ErrnoResult& row : kErrnoResults)
        if (row.error == error)
            return row.result;
    return fallback;
}

const char* TextOfResult(int code)
{
    for (const ResultText& row : kResultTexts)
        if (row.result == code)
            return row.text;
    return "Network error";
}

}  // namespace ipworks
