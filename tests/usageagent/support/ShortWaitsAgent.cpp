// Joined to the agent's own main in the tests' build of the agent: the synchronisations of a start
// and of a stop wait at most one second each for a service that never answers, so that the tests
// need not sit out the program's ten.

#include "compat/analytics/StoreAnalyticsClient.h"
#include "usageagent/PMacXsaTrackerImp.h"

namespace {

const bool shortened = [] {
    StoreAnalyticsClient::SetStartSyncTimeoutMs(1000);
    PMacXsaTrackerImp::SetStopTimeoutSeconds(1);
    return true;
}();

}  // namespace
