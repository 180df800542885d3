// Implements the tool's start-up, its main flow from the dialog through the data service to the
// move and its result, the finishing or undoing of a move found stopped, and the teardown.
#include "DataRootMoveTool.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>

#include "BrivelDataServiceClient.h"
#include "BrowseDataRootDialog.h"
#include "DataRootMove.h"
#include "MoveChecks.h"
#include "MoveProgress.h"
#include "RunningProcesses.h"
#include "ToolFramework.h"
#include "ToolLog.h"
#include "ToolText.h"
#include "Translations.h"
#include "base/messages/GException.h"
#include "compat/kernlib/BasicQtLogger.h"
#include "network/core/GNNetwork.h"
#include "compat/kernlib/InstancesFactory.h"
#include "compat/kernlib/KernlibFramework.h"
#include "compat/kernlib/StaticFileManager.h"
#include "fileops/QtConverters.h"

const QString kToolName = QStringLiteral("BrivelDataRootMove");

namespace {

constexpr int kFailed = -1;
constexpr int kServiceStartMilliseconds = 30000;
constexpr int kServicePollMilliseconds = 20;
constexpr int kServiceTerminateMilliseconds = 5000;
const QString kSettingsFolderKey = QStringLiteral("SettingsFolder");

int serviceExitMilliseconds = 30000;

// Shows the refusal and gives the status the tool then ends with.
int refuse(const QString& text)
{
    QMessageBox::critical(nullptr, ToolText::tr("Application data root error"), text, QMessageBox::Ok,
                          QMessageBox::NoButton);
    return kFailed;
}

// Shows the outcome of a move and gives the status the tool then ends with.
int show(const MoveOutcome& outcome)
{
    switch (outcome.kind) {
    case MoveOutcome::Information:
        QMessageBox::information(nullptr, ToolText::tr("Application data root"), outcome.text, QMessageBox::Ok,
                                 QMessageBox::NoButton);
        break;
    case MoveOutcome::Warning:
        QMessageBox::warning(nullptr, ToolText::tr("Application data root"), outcome.text, QMessageBox::Ok,
                             QMessageBox::NoButton);
        break;
    case MoveOutcome::Critical:
        refuse(outcome.text);
        break;
    }
    return outcome.moved ? 0 : kFailed;
}

void installTranslations()
{
    const QSettings interfaceStore(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Talmero"),
                                   QStringLiteral("Brivel Designer"));
    QString language = interfaceStore.value(QStringLiteral("UserInterface/Language")).toString();
    if (language.isEmpty())
        language = QStringLiteral("English");
    QString inEffect;
    loadTranslations(QStringLiteral("Brivel"), QString(), language, QStringList(QStringLiteral("DataRootMove*.qm")),
                     false, QString(), inEffect,
                     QCoreApplication::applicationDirPath() + QStringLiteral("/..") +
                         QStringLiteral("/Resources/Translations"));
}

// The data service's process: it ends with the tool, also when the tool is killed.
class DataServiceProcess : public QProcess {
public:
    DataServiceProcess() : tool_(::getpid()) {}

protected:
    void setupChildProcess() override
    {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The tool may have ended before that took effect; nothing would end the service then.
        if (::getppid() != tool_)
            ::_exit(127);
    }

private:
    pid_t tool_;
};

// Starts the data service beside the application bundle, its output discarded so that it can
// never block on a full pipe, and waits until it listens: a request sent earlier would fail and
// sit out a whole retry pause.
void startDataService(QProcess& service)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../../../BrivelDataService");
    service.setStandardOutputFile(QProcess::nullDevice());
    service.setStandardErrorFile(QProcess::nullDevice());
    service.start(folder + QStringLiteral("/node"), {folder + QStringLiteral("/webmain.js")}, QIODevice::WriteOnly);
    service.waitForStarted(kServiceStartMilliseconds);
    QElapsedTimer waited;
    waited.start();
    while (service.state() == QProcess::Running && !dataServiceAcceptsConnections() &&
           waited.elapsed() < kServiceStartMilliseconds)
        service.waitForFinished(kServicePollMilliseconds);
}

// Empties the service's data-root setting and asks it to exit; false when it did not accept.
bool clearDataRootInService()
{
    GNNetworkInit(0);
    bool accepted = false;
    {
        QVariantMap set;
        set.insert(QStringLiteral("applicationData") + QLatin1Char('.') + QStringLiteral("applicationDataRoot"),
                   QString());
        BrivelDataServiceClient client(QSharedPointer<ZvCore::BasicQtLogger>(new ZvCore::BasicQtLogger()));
        accepted = client.executeUpdate(QStringLiteral("ServerSettings"), QVariantMap(), set, true);
        if (accepted)
            client.sendExit();
    }
    return accepted;
}

// The service was told to exit. One that still runs after the wait is ended here: the tool
// started it, and nothing may write into the data root while it moves.
void endDataService(QProcess& service)
{
    if (service.state() == QProcess::NotRunning || service.waitForFinished(serviceExitMilliseconds))
        return;
    toolLog(ZvCore::BasicQtLogger::Warning,
            QStringLiteral("BrivelDataService (%1) did not exit when asked; it is ended").arg(service.processId()));
    service.terminate();
    if (service.waitForFinished(kServiceTerminateMilliseconds))
        return;
    service.kill();
    service.waitForFinished(kServiceTerminateMilliseconds);
}

// A move that stopped before its end: says where, offers to finish or undo it, and does so.
int resolveStoppedMove(const MoveRecord& record, const QString& storedFolder)
{
    const StoppedMoveAction action = actionFor(record, storedFolder);
    if (action != StoppedMoveAction::None) {
        QMessageBox question(QMessageBox::Question, ToolText::tr("Application data root"),
                             describeStoppedMove(record, action, storedFolder), QMessageBox::Cancel);
        QPushButton* act =
            question.addButton(action == StoppedMoveAction::Finish ? ToolText::tr("Finish") : ToolText::tr("Undo"),
                               QMessageBox::AcceptRole);
        question.setDefaultButton(act);
        question.exec();
        if (question.clickedButton() != act)
            return kFailed;
    }
    WindowProgress progress;
    return show(resolveStoppedMove(record, action, progress, moveRecordPath(), storedFolder));
}

// Everything between the framework start and its teardown.
int runFlow()
{
    installTranslations();
    QString refusal = MoveChecks::secondInstanceRefusal();
    if (!refusal.isEmpty())
        return refuse(refusal);

    QSettings serverStore(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Talmero"),
                          QStringLiteral("Brivel Server"));
    const QString storedFolder = serverStore.value(kSettingsFolderKey).toString();
    MoveRecord stopped;
    switch (readMoveRecord(moveRecordPath(), stopped)) {
    case RecordState::Read:
        return resolveStoppedMove(stopped, storedFolder);
    case RecordState::Unreadable:
        return refuse(
            ToolText::tr(
                "The record of an earlier move '%1' cannot be read. Check the folders it names before you remove it")
                .arg(moveRecordPath()));
    case RecordState::None:
        break;
    }
    refusal = MoveChecks::settingsFolderRefusal(storedFolder);
    if (!refusal.isEmpty())
        return refuse(refusal);
    const QString oldRoot = MoveChecks::dataRootOf(storedFolder);
    refusal = MoveChecks::oldRootRefusal(oldRoot);
    if (!refusal.isEmpty())
        return refuse(refusal);

    BrowseDataRootDialog dialog(oldRoot);
    if (dialog.exec() != QDialog::Accepted)
        return kFailed;
    // The dialog accepted only an absolute path; made absolute again so that no relative path can
    // ever reach a document.
    const QString newRoot =
        QDir::cleanPath(QDir::root().absoluteFilePath(ZvCore::StaticFileManager::cleanPath(dialog.newDataRoot())));
    WindowProgress progress;
    DataRootMove move(oldRoot, newRoot, progress);
    // Refused before the service is told anything.
    refusal = move.takenNamesRefusal();
    if (refusal.isEmpty())
        refusal = MoveChecks::documentsRefusal(oldRoot, newRoot);
    if (refusal.isEmpty())
        refusal = DataRootMove::storeRefusal(serverStore);
    if (!refusal.isEmpty())
        return refuse(refusal);

    DataServiceProcess service;
    startDataService(service);
    if (!clearDataRootInService()) {
        refuse(ToolText::tr("Failed to clear data root in BrivelDataService"));
        GNNetworkTerminate();
        return kFailed;
    }
    GNNetworkTerminate();
    endDataService(service);
    refusal = MoveChecks::productProcessRefusal();
    if (!refusal.isEmpty())
        return refuse(refusal);
    return show(move.run(serverStore, storedFolder, getRunningProcesses));
}

template <typename Step>
void ignoringExceptions(Step step)
{
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

void setServiceExitWait(int milliseconds)
{
    serviceExitMilliseconds = milliseconds;
}

int runDataRootMove(int argc, char** argv)
{
    QApplication application(argc, argv);
    ZvCore::SimpleInstancesFactory::initialize();
    if (!KernlibStaticDataInitializer::initializeBasicFramework(kToolName))
        return kFailed;
    if (!startFramework(toGString(kToolName, false))) {
        KernlibStaticDataInitializer::finalizeBasicFramework();
        return kFailed;
    }
    const int status = runFlow();
    ignoringExceptions(unloadTranslations);
    ignoringExceptions(stopFramework);
    ignoringExceptions(KernlibStaticDataInitializer::finalizeBasicFramework);
    return status;
}
