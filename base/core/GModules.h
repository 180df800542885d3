// Declares the module chain: modules started in order and stopped in reverse, with a form that
// takes its own module table so that tests can drive the chain.

#pragma once

#include <cstddef>

// One module of the module chain: its start (false: failed) and its stop.
struct GModule {
    bool (*start)();
    void (*stop)();
};

// The library with its nine modules, started in order and stopped in reverse.
bool GModulesInitialize();  // false: nothing stays started
void GModulesTerminate();

// The same chain over a given module table (tests pass their own).
bool GModulesInitialize(const GModule* modules, size_t count);
void GModulesTerminate(const GModule* modules, size_t count);
