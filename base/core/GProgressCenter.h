// Declares the progress center, which folds nested progress ranges into one overall fraction, and
// the default center that keeps one stack of ranges per thread.

#pragma once

#include <atomic>

#include "GTable.h"
#include "GThreadMap.h"

class GProgressDisplay;

// One open progress range: its share of the enclosing range, and how much of it closed inner
// ranges have completed (at most 1).
struct GProgressRange {
    double fraction;
    double done;
};

// Turns nested progress ranges into one overall fraction and drives an optional display.
class GProgressCenter {
public:
    static GProgressCenter* GetInstance();
    static void SetInstance(GProgressCenter* center);  // deletes the one installed before

    GProgressCenter() = default;
    GProgressCenter(const GProgressCenter&) = delete;
    GProgressCenter& operator=(const GProgressCenter&) = delete;

    virtual void BeginRange(double fraction) = 0;
    virtual void EndRange() = 0;
    virtual void SetDisplay(GProgressDisplay* display);  // deletes the dropped one while owning displays
    virtual void ResetDisplay();
    virtual void CheckCancel() = 0;  // throws GAbortException once a cancel was requested
    virtual ~GProgressCenter();

    GProgressDisplay* GetDisplay() const { return display_; }
    void SetOwnsDisplay(bool owns) { ownsDisplay_ = owns; }

protected:
    GProgressDisplay* display_ = nullptr;
    bool ownsDisplay_ = true;
};

// The library's progress center: each thread has its own stack of open ranges. A display is
// driven by one thread at a time.
class GDefaultProgressCenter : public GProgressCenter {
public:
    GDefaultProgressCenter() = default;

    void BeginRange(double fraction) override;  // after CheckCancel
    void EndRange() override;                   // closes the thread's innermost range; none: ignored
    void ResetDisplay() override;
    void CheckCancel() override;
    ~GDefaultProgressCenter() override = default;
    virtual double GetOverallFraction();  // of the calling thread; 1 with no open range

    void RequestCancel();  // any thread; the next BeginRange or CheckCancel of any thread throws

private:
    GThreadMap<GTable<GProgressRange>> ranges_;
    std::atomic<bool> cancelRequested_{false};
};
