// A bound on a call under test: a call that runs past it is interrupted, so that a call that would
// never end fails its test instead of holding it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace network_test {

// Runs `interrupt` once `bound` has passed, unless destroyed before.
class Watchdog {
public:
    Watchdog(std::function<void()> interrupt, std::chrono::milliseconds bound)
        : thread_([this, interrupt, bound] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!ended_.wait_for(lock, bound, [this] { return done_; }))
                  interrupt();
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace network_test
