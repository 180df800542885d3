// Declares the base of progress displays: it keeps position, range and text and calls the
// display's hooks only when one of them changes.

#pragma once

#include <cstdint>

#include "base/text/GString.h"

// Shows an operation's progress: a position out of a range, and a text. Concrete displays
// implement the three hooks; the setters call them only on a change.
class GProgressDisplay {
public:
    GProgressDisplay() = default;
    GProgressDisplay(const GProgressDisplay&) = delete;
    GProgressDisplay& operator=(const GProgressDisplay&) = delete;
    virtual ~GProgressDisplay() = default;

    void SetRange(int32_t range);
    void SetText(const GString& text);
    void SetPosition(int32_t position);  // only forward
    void ResetPosition();                // back to -1, without a hook call

    int32_t GetPosition() const { return position_; }
    int32_t GetRange() const { return range_; }
    const GString& GetText() const { return text_; }

protected:
    virtual void OnPositionChanged(int32_t position) = 0;
    virtual void OnRangeChanged(int32_t range) = 0;
    virtual void OnTextChanged() = 0;

private:
    int32_t position_ = -1;
    int32_t range_ = 0;
    GString text_;
};
