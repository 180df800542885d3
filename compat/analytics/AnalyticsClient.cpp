// Implements the slot of the process's installed usage-analytics client.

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
