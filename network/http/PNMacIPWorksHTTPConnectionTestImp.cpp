// Implements the HTTP connection test: a plain GET whose Connected event sets the flag.
#include "network/http/PNMacIPWorksHTTPConnectionTestImp.h"

int PNMacIPWorksHTTPConnectionTestImp::FireConnected(IPWorksHTTPConnectedEvent& event)
{
    connected_ = event.statusCode == 0;
    return 0;
}

int PNMacIPWorksHTTPConnectionTestImp::TestConnection(const GBuffer& url)
{
    return Do(IPWORKS_HTTP_METHOD_GET, url);
}
