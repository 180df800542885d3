// The HTTP component's calls, handed to the generic component dispatch.
#include "IPWorksHTTP.h"

#include "IPWorksKindCalls.h"

IPWORKS_DEFINE_KIND_CALLS(HTTP, IPWorksHTTP, ipworks::Kind::HTTP)
