// Implements the scripted driver: a timer that looks at the active modal window whenever the tool
// runs a modal loop or processes events, and answers it once.
#include "ScriptedDriver.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

#include "BrowseDataRootDialog.h"

namespace {

constexpr int kPollMilliseconds = 20;

QPushButton* buttonNamed(QWidget& window, const QString& text)
{
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QLineEdit* editableField(QWidget& window)
{
    for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        if (!edit->isReadOnly())
            return edit;
    }
    return nullptr;
}

const char* iconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::Critical:
        return "critical";
    case QMessageBox::Warning:
        return "warning";
    case QMessageBox::Information:
        return "information";
    default:
        return "message";
    }
}

}  // namespace

ScriptedDriver* ScriptedDriver::fromEnvironment(QObject* parent)
{
    const QString answer = qEnvironmentVariable("BRIVEL_DRM_DRIVE");
    if (answer.isEmpty())
        return nullptr;
    return new ScriptedDriver(answer, qEnvironmentVariable("BRIVEL_DRM_DRIVE_SCREENSHOT"), parent);
}

ScriptedDriver::ScriptedDriver(const QString& answer, const QString& screenshot, QObject* parent)
    : QObject(parent), answer_(answer), screenshot_(screenshot)
{
    connect(&timer_, &QTimer::timeout, this, &ScriptedDriver::poll);
    timer_.start(kPollMilliseconds);
}

void ScriptedDriver::poll()
{
    QWidget* window = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        std::printf("%s: %s: %s\n", iconName(box->icon()), qPrintable(box->windowTitle()), qPrintable(box->text()));
        std::fflush(stdout);
        box->button(QMessageBox::Ok)->click();
        return;
    }
    auto* dialog = qobject_cast<BrowseDataRootDialog*>(window);
    if (dialog == nullptr || !dialog->isVisible())
        return;
    QPushButton* cancel = buttonNamed(*dialog, dialog->tr("Cancel"));
    QPushButton* move = buttonNamed(*dialog, dialog->tr("Move"));
    QLineEdit* field = editableField(*dialog);
    // After a refusal the dialog stays open; a person would then give up.
    if (answer_ == QLatin1String("cancel") || moveTried_ || move == nullptr || field == nullptr) {
        if (cancel != nullptr)
            cancel->click();
        return;
    }
    field->setText(answer_);
    if (!screenshot_.isEmpty())
        dialog->grab().save(screenshot_, "PNG");
    moveTried_ = true;
    // Clicked from a timer of its own: a refusal's message box then runs its modal loop outside
    // this timer's call, where this timer can fire again and answer it.
    QTimer::singleShot(0, move, &QPushButton::click);
}
