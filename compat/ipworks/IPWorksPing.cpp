// The ping component's calls, handed to the generic component dispatch.
#include "compat/ipworks/IPWorksPing.h"

#include "compat/ipworks/IPWorksKindCalls.h"

IPWORKS_DEFINE_KIND_CALLS(Ping, IPWorksPing, ipworks::Kind::Ping)
