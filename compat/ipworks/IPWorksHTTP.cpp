// The HTTP component's calls, handed to the generic component dispatch.
#include "compat/ipworks/IPWorksHTTP.h"

#include "compat/ipworks/IPWorksKindCalls.h"

IPWORKS_DEFINE_KIND_CALLS(HTTP, IPWorksHTTP, ipworks::Kind::HTTP)
