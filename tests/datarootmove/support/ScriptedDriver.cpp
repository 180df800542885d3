// Implements the scripted driver: a timer that looks at the active modal window whenever the tool
// runs a modal loop or processes events and answers it once, and a watch on progress windows.
#include "ScriptedDriver.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>

#include <cstdio>

#include "datarootmove/BrowseDataRootDialog.h"

namespace {

constexpr int kPollMilliseconds = 20;
constexpr int kProgramStartMilliseconds = 10000;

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
    case QMessageBox::Question:
        return "question";
    default:
        return "message";
    }
}

// A question's buttons, for the line printed: "[Finish|Cancel]".
QString buttonTexts(QMessageBox& box)
{
    QStringList texts;
    for (QAbstractButton* button : box.buttons())
        texts << button->text();
    texts.sort();
    return QStringLiteral(" [") + texts.join(QLatin1Char('|')) + QLatin1Char(']');
}

QAbstractButton* answerOf(QMessageBox& box, bool accept)
{
    for (QAbstractButton* button : box.buttons()) {
        const QMessageBox::ButtonRole role = box.buttonRole(button);
        if (accept ? role == QMessageBox::AcceptRole : role == QMessageBox::RejectRole)
            return button;
    }
    return box.button(QMessageBox::Ok);
}

// Starts the program and returns once its process runs the program itself.
void startAndWait(const QString& program)
{
    qint64 pid = 0;
    if (!QProcess::startDetached(program, {QStringLiteral("600")}, QString(), &pid))
        return;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    QElapsedTimer waited;
    waited.start();
    while (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != wanted &&
           waited.elapsed() < kProgramStartMilliseconds)
        QThread::msleep(5);
}

}  // namespace

ScriptedDriver::Script ScriptedDriver::scriptFromEnvironment()
{
    Script script;
    script.answer = qEnvironmentVariable("BRIVEL_DRM_DRIVE");
    script.screenshot = qEnvironmentVariable("BRIVEL_DRM_DRIVE_SCREENSHOT");
    script.acceptQuestions = qEnvironmentVariable("BRIVEL_DRM_DRIVE_QUESTIONS") != QLatin1String("cancel");
    script.actAtStep = qEnvironmentVariable("BRIVEL_DRM_DRIVE_AT");
    script.action = qEnvironmentVariable("BRIVEL_DRM_DRIVE_ACTION");
    script.clock = qEnvironmentVariable("BRIVEL_DRM_DRIVE_CLOCK") == QLatin1String("1");
    return script;
}

ScriptedDriver::ScriptedDriver(Script script, QObject* parent) : QObject(parent), script_(std::move(script))
{
    connect(&timer_, &QTimer::timeout, this, &ScriptedDriver::poll);
    timer_.start(kPollMilliseconds);
    if (!script_.actAtStep.isEmpty())
        qApp->installEventFilter(this);
}

bool ScriptedDriver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && !acted_) {
        auto* progress = qobject_cast<QProgressDialog*>(watched);
        if (progress != nullptr && progress->labelText().startsWith(script_.actAtStep)) {
            acted_ = true;
            act();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ScriptedDriver::act()
{
    if (script_.action == QLatin1String("kill"))
        ::kill(::getpid(), SIGKILL);
    else if (!script_.action.isEmpty())
        startAndWait(script_.action);
}

void ScriptedDriver::print(const QString& line) const
{
    QString text = line;
    if (script_.clock) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        text.prepend(QString::number(qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000) + QLatin1Char(' '));
    }
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

void ScriptedDriver::poll()
{
    QWidget* window = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        const bool question = box->buttons().size() > 1;
        print(QString::fromLatin1(iconName(box->icon())) + QStringLiteral(": ") + box->windowTitle() +
              QStringLiteral(": ") + box->text() + (question ? buttonTexts(*box) : QString()));
        if (QAbstractButton* answer = answerOf(*box, script_.acceptQuestions || !question))
            answer->click();
        return;
    }
    auto* dialog = qobject_cast<BrowseDataRootDialog*>(window);
    if (dialog == nullptr || !dialog->isVisible())
        return;
    QPushButton* cancel = buttonNamed(*dialog, dialog->tr("Cancel"));
    QPushButton* move = buttonNamed(*dialog, dialog->tr("Move"));
    QLineEdit* field = editableField(*dialog);
    // After a refusal the dialog stays open; a person would then give up.
    if (script_.answer == QLatin1String("cancel") || moveTried_ || move == nullptr || field == nullptr) {
        if (cancel != nullptr)
            cancel->click();
        return;
    }
    field->setText(script_.answer);
    if (!script_.screenshot.isEmpty())
        dialog->grab().save(script_.screenshot, "PNG");
    moveTried_ = true;
    if (script_.clock)
        print(QStringLiteral("move"));
    // Clicked from a timer of its own: a refusal's message box then runs its modal loop outside
    // this timer's call, where this timer can fire again and answer it.
    QTimer::singleShot(0, move, &QPushButton::click);
}
