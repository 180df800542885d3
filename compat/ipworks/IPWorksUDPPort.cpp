// The UDP port component's calls, handed to the generic component dispatch.
#include "compat/ipworks/IPWorksUDPPort.h"

#include "compat/ipworks/IPWorksKindCalls.h"

IPWORKS_DEFINE_KIND_CALLS(UDPPort, IPWorksUDPPort, ipworks::Kind::UDPPort)
