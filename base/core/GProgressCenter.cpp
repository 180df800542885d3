// Implements the progress centers: display ownership in the base, and per-thread range stacks,
// the overall fraction and cross-thread cancelling in the default center.

#include "GProgressCenter.h"

#include <cstdint>

#include "base/messages/GException.h"
#include "GProgressDisplay.h"
#include "GReplaceOwned.h"

namespace {

GProgressCenter* instance = nullptr;

// The display position for a fraction of its range. Fractions are not checked, so the product
// may be out of int32 range or not a number; it is clamped instead of converted undefined.
int32_t PositionFor(int32_t range, double fraction)
{
    const double position = range * fraction;
    if (!(position > INT32_MIN))  // also NaN
        return INT32_MIN;
    if (position >= INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(position);  // truncates toward zero
}

}  // namespace

// ---- GProgressCenter ----

GProgressCenter* GProgressCenter::GetInstance()
{
    return instance;
}

void GProgressCenter::SetInstance(GProgressCenter* center)
{
    GReplaceOwned(instance, center);
}

void GProgressCenter::SetDisplay(GProgressDisplay* display)
{
    GReplaceOwned(display_, display, ownsDisplay_);
}

void GProgressCenter::ResetDisplay()
{
    if (display_)
        display_->ResetPosition();
}

GProgressCenter::~GProgressCenter()
{
    if (ownsDisplay_)
        delete display_;
}

// ---- GDefaultProgressCenter ----

void GDefaultProgressCenter::BeginRange(double fraction)
{
    CheckCancel();
    GTable<GProgressRange>* stack = ranges_.Get();
    try {
        stack->Append(GProgressRange{fraction, 0.0});
    } catch (...) {
        // A stack made for this range alone is given back, not left empty in the map.
        if (stack->IsEmpty())
            ranges_.Release();
        throw;
    }
}

void GDefaultProgressCenter::EndRange()
{
    GTable<GProgressRange>* stack = ranges_.Find();
    if (!stack || stack->IsEmpty())
        return;
    const int32_t innermost = stack->Count() - 1;
    const double fraction = (*stack)[innermost].fraction;
    stack->RemoveAt(innermost);
    if (stack->IsEmpty()) {
        ranges_.Release();
    } else {
        double& done = (*stack)[innermost - 1].done;
        done = done + fraction > 1.0 ? 1.0 : done + fraction;
    }
    if (display_)
        display_->SetPosition(PositionFor(display_->GetRange(), GetOverallFraction()));
}

void GDefaultProgressCenter::ResetDisplay()
{
    GProgressCenter::ResetDisplay();
}

void GDefaultProgressCenter::CheckCancel()
{
    // One request cancels once, on whichever thread asks first.
    if (cancelRequested_.exchange(false))
        throw GAbortException();
}

double GDefaultProgressCenter::GetOverallFraction()
{
    GTable<GProgressRange>* stack = ranges_.Find();
    if (!stack || stack->IsEmpty())
        return 1.0;
    double overall = 0.0;
    for (int32_t i = stack->Count() - 1; i >= 0; --i)
        overall = (overall + (*stack)[i].done) * (*stack)[i].fraction;
    return overall;
}

void GDefaultProgressCenter::RequestCancel()
{
    cancelRequested_.store(true);
}
