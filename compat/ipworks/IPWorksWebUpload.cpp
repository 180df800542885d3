// The upload component's calls, handed to the generic component dispatch.
#include "compat/ipworks/IPWorksWebUpload.h"

#include "compat/ipworks/IPWorksKindCalls.h"

IPWORKS_DEFINE_KIND_CALLS(WebUpload, IPWorksWebUpload, ipworks::Kind::WebUpload)
