// Runs a function when a scope is left, by any way out: the one form of the clean-up objects whose
// whole work is their destructor.
#pragma once

#include <utility>

// GScopeExit restore([&] { listing = previous; });
// The function must not throw: it may run while an exception unwinds.
template <class Function>
class GScopeExit {
public:
    explicit GScopeExit(Function function) : function_(std::move(function)) {}
    ~GScopeExit() { function_(); }
    GScopeExit(const GScopeExit&) = delete;
    GScopeExit& operator=(const GScopeExit&) = delete;

private:
    Function function_;
};
