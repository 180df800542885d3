#pragma once

#include <cstdint>

class GProgressDisplay;

// The display attached to the transfers of a file-transfer component: the bytes moved count on
// from the position it had when it was attached.
class GNTransferProgress {
public:
    // Attaches the display (null detaches without finishing); an unset range becomes the whole
    // 32-bit range and an unset position counts as 0.
    void Begin(GProgressDisplay* display);
    // Moves the display to the end of its range and detaches it.
    void End();
    // Shows the bytes moved so far; positions past the 32-bit range stay at its end.
    void Show(int64_t bytesTransferred);

private:
    GProgressDisplay* display_ = nullptr;
    int32_t base_ = 0;
};
