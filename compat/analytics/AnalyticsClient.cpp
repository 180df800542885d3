// Implements the slot of the process's installed usage-analytics client and the text of platform
// strings.

#include "AnalyticsClient.h"

#include <atomic>

#include "StoreAnalyticsClient.h"

namespace {
std::atomic<AnalyticsClient*> replacement{nullptr};
}

AnalyticsClient* AnalyticsClient::GetInstance()
{
    if (AnalyticsClient* client = replacement.load())
        return client;
    static StoreAnalyticsClient storeClient;
    return &storeClient;
}

void AnalyticsClient::SetInstance(AnalyticsClient* client)
{
    replacement.store(client);
}

AnalyticsText AnalyticsTextOf(CFStringRef string)
{
    if (string == nullptr)
        return std::nullopt;
    const CFRange all = CFRangeMake(0, CFStringGetLength(string));
    CFIndex size = 0;
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, '?', false, nullptr, 0, &size);
    std::string bytes(size_t(size), '\0');
    CFStringGetBytes(string, all, kCFStringEncodingUTF8, '?', false, reinterpret_cast<uint8_t*>(bytes.data()), size,
                     &size);
    bytes.resize(size_t(size));
    return bytes;
}
