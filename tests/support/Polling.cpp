// Implements polling for a condition with a bound.

#include "Polling.h"

#include <chrono>
#include <thread>

namespace test_support {

bool WaitUntil(const std::function<bool()>& condition, int limitMilliseconds, int pollMilliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMilliseconds));
    }
    return condition();
}

}  // namespace test_support
