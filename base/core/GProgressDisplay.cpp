// Implements the progress display's setters, which call the display's hooks only on a change.

#include "GProgressDisplay.h"

void GProgressDisplay::SetRange(int32_t range)
{
    if (range == range_)
        return;
    range_ = range;
    OnRangeChanged(range);
}

void GProgressDisplay::SetText(const GString& text)
{
    if (text == text_)
        return;
    text_ = text;
    OnTextChanged();
}

void GProgressDisplay::SetPosition(int32_t position)
{
    if (position <= position_)
        return;
    position_ = position;
    OnPositionChanged(position);
}

void GProgressDisplay::ResetPosition()
{
    position_ = -1;
}
