// The FTP component's calls, handed to the generic component dispatch.
#include "compat/ipworks/IPWorksFTP.h"

#include "compat/ipworks/IPWorksKindCalls.h"

IPWORKS_DEFINE_KIND_CALLS(FTP, IPWorksFTP, ipworks::Kind::FTP)
