// Implements the byte-count progress of the FTP and SFTP transfers.
#include "network/transfer/internal/GNTransferProgress.h"

#include <climits>

#include "base/core/GProgressDisplay.h"

void GNTransferProgress::Begin(GProgressDisplay* display)
{
    display_ = display;
    if (!display)
        return;
    base_ = display->GetPosition() == -1 ? 0 : display->GetPosition();
    if (display->GetRange() == -1)
        display->SetRange(INT32_MAX);
}

void GNTransferProgress::End()
{
    if (display_)
        display_->SetPosition(display_->GetRange());
    display_ = nullptr;
}

void GNTransferProgress::Show(int64_t bytesTransferred)
{
    if (!display_)
        return;
    const int64_t position = int64_t(base_) + bytesTransferred;
    display_->SetPosition(position > INT32_MAX ? INT32_MAX : int32_t(position));
}
