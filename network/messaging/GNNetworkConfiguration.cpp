// Implements the network configuration over its platform half, the reading of dotted IPv4 text and
// the native-path utility.
#include "network/messaging/GNNetworkConfiguration.h"

#include "base/files/GPathName.h"
#include "base/text/GString.h"
#include "network/messaging/PNMachoNetworkConfigBSDImp.h"

GNNetworkConfiguration::GNNetworkConfiguration() : imp_(new PNMachoNetworkConfigBSDImp)
{
}

GNNetworkConfiguration::~GNNetworkConfiguration()
{
    delete imp_;
}

bool GNNetworkConfiguration::GetPrimaryIPv4Address(GNIPv4Address& address)
{
    return imp_->GetPrimaryIPv4Address(address);
}

bool GNNetworkConfiguration::IsLocalIPv4Address(GNIPv4Address address)
{
    return imp_->IsLocalIPv4Address(address);
}

bool GNParseIPv4Address(const char* text, GNIPv4Address& address)
{
    if (!text)
        return false;
    uint32_t value = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *text++ != '.')
            return false;
        uint32_t number = 0;
        int digits = 0;
        for (; *text >= '0' && *text <= '9' && digits < 3; ++text, ++digits)
            number = number * 10u + uint32_t(*text - '0');
        if (digits == 0 || number > 255u)
            return false;
        value = value << 8 | number;
    }
    if (*text != '\0')
        return false;
    address = value;
    return true;
}

void GNGetNativePath(const GPathName& path, GString& text)
{
    text = path.GetNativePath();
}
