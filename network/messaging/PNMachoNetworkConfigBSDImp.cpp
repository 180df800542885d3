// Implements the machine's IPv4 addresses over the interface list: entries that are up and carry an
// IPv4 address count, read in unsigned host order.
#include "network/messaging/PNMachoNetworkConfigBSDImp.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <functional>

namespace {

constexpr GNIPv4Address kLoopback = 0x7F000001u;

// Calls `visit` with the address of every entry that passes the filter until it returns false.
// False when the list cannot be read.
bool VisitIPv4Addresses(const std::function<bool(GNIPv4Address)>& visit)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* inet = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (!visit(ntohl(inet->sin_addr.s_addr)))
            break;
    }
    freeifaddrs(list);
    return true;
}

}  // namespace

bool PNMachoNetworkConfigBSDImp::GetIPv4Addresses(GTable<GNIPv4Address>& addresses)
{
    addresses.Clear();
    return VisitIPv4Addresses([&addresses](GNIPv4Address address) {
        addresses.Append(address);
        return true;
    });
}

bool PNMachoNetworkConfigBSDImp::GetPrimaryIPv4Address(GNIPv4Address& address)
{
    GTable<GNIPv4Address> addresses;
    const bool read = GetIPv4Addresses(addresses);
    address = 0;
    if (addresses.IsEmpty())
        return read;
    address = addresses[0];
    for (GNIPv4Address candidate : addresses) {
        if (candidate != 0 && candidate != kLoopback) {
            address = candidate;
            break;
        }
    }
    return read;
}

bool PNMachoNetworkConfigBSDImp::IsLocalIPv4Address(GNIPv4Address address)
{
    bool found = false;
    VisitIPv4Addresses([&](GNIPv4Address candidate) {
        found = candidate == address;
        return !found;
    });
    return found;
}
