// The ping component's calls, handed to the generic component dispatch.
#include "IPWorksPing.h"

#include "IPWorksKindCalls.h"

IPWORKS_DEFINE_KIND_CALLS(Ping, IPWorksPing, ipworks::Kind::Ping)
