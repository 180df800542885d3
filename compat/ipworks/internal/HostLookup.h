// Host look-ups of the components: the one map from a failed look-up to a result code, and the
// host names and IPv4 addresses that the UDP port and ping components accept.
#pragma once

#include <netinet/in.h>

#include <string>

namespace ipworks {

// The result code of a failed getaddrinfo: 11001 no such host, 11002 try again, 11003 the look-up
// itself failed, 11004 the name has no address of the kind asked for.
int ResultOfHostLookup(int error);

// True for dotted IPv4 text or a host name of letters, digits, hyphens and dots (labels of 1 to 63
// characters, at most 253 in all): texts that may be handed to the resolver.
bool IsValidHostText(const std::string& host);

// The host's IPv4 address: dotted text directly, a name through the resolver. Returns 0 or the
// host look-up result (11001 also for a text that is not a valid host name).
int ResolveIPv4(const std::string& host, in_addr& address);

// The dotted text of an address.
std::string DottedText(const in_addr& address);

}  // namespace ipworks
