#pragma once

#include <functional>

namespace test_support {

// Asks `condition` every `pollMilliseconds` until it holds or `limitMilliseconds` have passed; its
// last answer. Tests wait for what they expect this way instead of sleeping a fixed time.
bool WaitUntil(const std::function<bool()>& condition, int limitMilliseconds, int pollMilliseconds = 10);

}  // namespace test_support
