// Declares the nested start and stop of a table of steps, in which a failed first start is undone
// by the stop steps of the steps it reached.

#pragma once

#include <cstddef>
#include <cstdint>

#include "GNonCopyable.h"

// One step of a start: false (or an exception) means the start failed.
struct GStartStep {
    const char* name;
    bool (*run)();
};

// One step of a stop: `releases` names the start step whose work it undoes (null: always runs).
// A stop step must release only what exists, so that it also serves to undo a partial start.
struct GStopStep {
    const char* releases;
    void (*run)();
};

// Nested starts and stops: the first start runs the start steps, the stop that balances it the
// stop steps. A failed first start is undone and not counted, so a later start tries again.
// Not locked: the owner serialises the calls.
class GStartStopSequence : private GNonCopyable {
public:
    template <size_t S, size_t T>
    GStartStopSequence(const GStartStep (&starts)[S], const GStopStep (&stops)[T])
        : starts_(starts), startCount_(S), stops_(stops), stopCount_(T)
    {
    }

    bool Start();
    void Stop();  // an unbalanced stop does nothing: the count stays at 0
    int32_t GetCount() const { return count_; }
    // The name of the start step that failed the last first start, or null.
    const char* GetFailedStep() const { return failedStep_; }

private:
    bool RunStartSteps();
    void Undo(size_t reachedStarts) noexcept;
    bool WasReached(const char* name, size_t reachedStarts) const;

    const GStartStep* starts_;
    size_t startCount_;
    const GStopStep* stops_;
    size_t stopCount_;
    int32_t count_ = 0;
    const char* failedStep_ = nullptr;
};
