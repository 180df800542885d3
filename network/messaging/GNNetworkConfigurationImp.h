#pragma once

#include <cstdint>

#include "base/core/GNonCopyable.h"
#include "base/core/GTable.h"

// An IPv4 address with the first dotted number in the highest byte: 127.0.0.1 is 0x7F000001.
using GNIPv4Address = uint32_t;

// The platform's view of the machine's own IPv4 addresses (those of interfaces that are up).
class GNNetworkConfigurationImp : private GNonCopyable {
public:
    virtual ~GNNetworkConfigurationImp() = default;
    // The first address that is neither 0 nor 127.0.0.1, else the first address, else 0. False
    // (and 0) when the interface list cannot be read.
    virtual bool GetPrimaryIPv4Address(GNIPv4Address& address) = 0;
    // Every address in the list's order, duplicates kept; false when the list cannot be read.
    virtual bool GetIPv4Addresses(GTable<GNIPv4Address>& addresses) = 0;
    virtual bool IsLocalIPv4Address(GNIPv4Address address) = 0;
};
