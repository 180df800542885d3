// Implements the platform layer's start and stop: the system information service, and a raised
// open-file limit. A limit that cannot be raised is left as it was.

#include "GPlatform.h"

#include <sys/resource.h>

#include <cstdint>

#include "base/core/GByteHelpers.h"
#include "base/text/GPlatformEncoding.h"
#include "base/text/PMacPlatformEncoding.h"
#include "PMacXProcessInfo.h"
#include "PMacXSystemInfo.h"
#include "compat/macos/ProcessCompat.h"

namespace {

int32_t startCount = 0;

// The tool's form of the reports; the usage agent installs its own form after start-up.
void InstallSystemInfo()
{
    GSystemInfo::SetInstance(new PMacXSystemInfo);
}

void RemoveSystemInfo()
{
    GSystemInfo::SetInstance(nullptr);
}

// Raises the soft limit of open files to the largest the system allows a process. Failures leave
// the limit as it was; a soft limit already higher is kept.
void RaiseOpenFileLimit()
{
    int32_t maximum = 0;
    if (!ProcessCompatGetMaxFilesPerProcess(maximum))
        return;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= rlim_t(maximum))
        return;
    limit.rlim_cur = rlim_t(maximum);
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

bool GPlatformInit()
{
    if (startCount++ > 0)
        return true;
    GPlatformEncodingFactory::SetInstance(new PMacPlatformEncodingFactory);
    GProcessInfo::SetInstance(new PMacXProcessInfo);
    InstallSystemInfo();
    GSetLineEndMode(true, false);
    RaiseOpenFileLimit();
    return true;
}

void GPlatformExit()
{
    if (startCount <= 0) {
        startCount = 0;
        return;
    }
    if (--startCount > 0)
        return;
    RemoveSystemInfo();
    GPlatformEncodingFactory::SetInstance(nullptr);
    GProcessInfo::SetInstance(nullptr);
}
