// Host names and IPv4 addresses as the UDP port and ping components accept them.
#pragma once

#include <netinet/in.h>

#include <string>

namespace ipworks {

// True for dotted IPv4 text or a host name of letters, digits, hyphens and dots (labels of 1 to 63
// characters, at most 253 in all): texts that may be handed to the resolver.
bool IsValidHostText(const std::string& host);

// The host's IPv4 address: dotted text directly, a name through the resolver. Returns 0 or the
// host look-up result (11001 for a text that is not a valid host, 11004 for a name without an
// IPv4 address).
int ResolveIPv4(const std::string& host, in_addr& address);

// The dotted text of an address.
std::string DottedText(const in_addr& address);

}  // namespace ipworks
