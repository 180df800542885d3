// Implements the progress window of the move steps.
#include "MoveProgress.h"

#include <QProgressDialog>

#include "ToolText.h"

namespace {

constexpr Qt::WindowFlags kWindowFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;

}  // namespace

WindowProgress::WindowProgress() = default;

WindowProgress::~WindowProgress() = default;

void WindowProgress::begin(const QString& label, int maximum)
{
    dialog_ = std::make_unique<QProgressDialog>(label, QString(), 0, maximum, nullptr, kWindowFlags);
    dialog_->setWindowTitle(ToolText::tr("Moving data root"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
    // Shown now rather than at the first pending event, so the window is there while the step runs.
    dialog_->show();
}

void WindowProgress::advance()
{
    if (dialog_)
        dialog_->setValue(dialog_->value() + 1);
}

void WindowProgress::finish()
{
    if (dialog_)
        dialog_->setValue(dialog_->maximum());
}

void WindowProgress::end()
{
    if (dialog_)
        dialog_->close();
    dialog_.reset();
}
