// The FTP component's calls, handed to the generic component dispatch.
#include "IPWorksFTP.h"

#include "IPWorksKindCalls.h"

IPWORKS_DEFINE_KIND_CALLS(FTP, IPWorksFTP, ipworks::Kind::FTP)
