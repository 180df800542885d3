// The image library's start and clean-up calls, which only count how often they are made so that
// tests can check that the library starts and stops it in pairs.

#include "jasper/jasper.h"

#include <atomic>

namespace {

std::atomic<int> initCalls{0};
std::atomic<int> cleanupCalls{0};

}  // namespace

extern "C" int jas_init(void)
{
    ++initCalls;
    return 0;
}

extern "C" void jas_cleanup(void)
{
    ++cleanupCalls;
}

extern "C" int compat_jasper_init_calls(void)
{
    return initCalls;
}

extern "C" int compat_jasper_cleanup_calls(void)
{
    return cleanupCalls;
}
