// The upload component's calls, handed to the generic component dispatch.
#include "IPWorksWebUpload.h"

#include "IPWorksKindCalls.h"

IPWORKS_DEFINE_KIND_CALLS(WebUpload, IPWorksWebUpload, ipworks::Kind::WebUpload)
