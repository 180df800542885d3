// Declares how the move runs two pieces of work that touch different things at once, so that
// together they take the time of the longer one: walks of two trees, a walk and a wait for the disk.
#pragma once

#include <system_error>
#include <thread>

// Runs `first` here and `second` in a thread of its own (here as well, after `first`, when no
// thread can be made); both have ended on return, also when `first` throws.
template <typename First, typename Second>
void sideBySide(First first, Second second)
{
    std::thread other;
    try {
        other = std::thread(second);
    } catch (const std::system_error&) {
        first();
        second();
        return;
    }
    struct Joined {
        std::thread& thread;
        ~Joined() { thread.join(); }
    } joined{other};
    first();
}
