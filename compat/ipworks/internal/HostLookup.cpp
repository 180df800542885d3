// Implements the host look-up map, and the host checks and IPv4 look-ups of the UDP port and ping
// components.
#include "compat/ipworks/internal/HostLookup.h"

#include "compat/ipworks/IPWorksCommon.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cctype>
#include <cstring>

namespace ipworks {

namespace {

constexpr size_t kMaxHostLength = 253;
constexpr size_t kMaxLabelLength = 63;

bool IsHostCharacter(unsigned char c)
{
    return std::isalnum(c) || c == '-';
}

struct LookupResult {
    int error;
    int result;
};

// A name the resolver does not know, an answer it could not get now, a name without an address of
// the family asked for; any other failure is one of the look-up itself.
constexpr LookupResult kLookupResults[] = {
    {EAI_NONAME, IPWORKS_ERR_HOST_NOT_FOUND},      {EAI_AGAIN, IPWORKS_ERR_HOST_TRY_AGAIN},
    {EAI_FAIL, IPWORKS_ERR_HOST_NO_RECOVERY},      {EAI_NODATA, IPWORKS_ERR_HOST_NO_ADDRESS},
    {EAI_ADDRFAMILY, IPWORKS_ERR_HOST_NO_ADDRESS},
};

}  // namespace

int ResultOfHostLookup(int error)
{
    for (const LookupResult& row : kLookupResults)
        if (row.error == error)
            return row.result;
    return IPWORKS_ERR_HOST_NO_RECOVERY;
}

bool IsValidHostText(const std::string& host)
{
    if (host.empty() || host.size() > kMaxHostLength)
        return false;
    size_t label = 0;
    for (unsigned char c : host) {
        if (c == '.') {
            if (label == 0)
                return false;
            label = 0;
        } else if (!IsHostCharacter(c) || ++label > kMaxLabelLength) {
            return false;
        }
    }
    return label > 0 || host.size() > 1;
}

int ResolveIPv4(const std::string& host, in_addr& address)
{
    if (!IsValidHostText(host))
        return IPWORKS_ERR_HOST_NOT_FOUND;
    if (inet_pton(AF_INET, host.c_str(), &address) == 1)
        return IPWORKS_OK;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0)
        return ResultOfHostLookup(status);
    if (!found)
        return IPWORKS_ERR_HOST_NO_ADDRESS;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return IPWORKS_OK;
}

std::string DottedText(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

}  // namespace ipworks
