#pragma once

namespace Talmero {

// Starts the base library for the lifetime of a scope and stops it again, so that code on the Qt
// side may call the library whether or not the program started it. Create one on the stack and
// skip the guarded work when started() is false.
class BasicFrameworkSafeInitializer {
public:
    BasicFrameworkSafeInitializer();
    virtual ~BasicFrameworkSafeInitializer();

    BasicFrameworkSafeInitializer(const BasicFrameworkSafeInitializer&) = delete;
    BasicFrameworkSafeInitializer& operator=(const BasicFrameworkSafeInitializer&) = delete;

    bool started() const { return started_; }

private:
    bool started_ = false;
};

}  // namespace Talmero
