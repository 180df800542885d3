// The SFTP component's calls, handed to the generic component dispatch.
#include "compat/ipworks/IPWorksSFTP.h"

#include "compat/ipworks/IPWorksKindCalls.h"

IPWORKS_DEFINE_LIBRARY_KIND_CALLS(IPWorksSSH, SFTP, IPWorksSFTP, ipworks::Kind::SFTP)
