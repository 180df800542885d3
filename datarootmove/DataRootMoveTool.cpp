// Implements the tool's start-up, its main flow from the dialog through the data service and the
// four move steps to the result, and its teardown.
#include "DataRootMoveTool.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>

#include <memory>
#include <stdexcept>

#include "compat/kernlib/BasicQtLogger.h"
#include "BrivelDataServiceClient.h"
#include "BrowseDataRootDialog.h"
#include "base/messages/GException.h"
#include "network/core/GNNetwork.h"
#include "compat/kernlib/InstancesFactory.h"
#include "compat/kernlib/KernlibFramework.h"
#include "MoveSteps.h"
#include "fileops/QtConverters.h"
#include "RunningProcesses.h"
#include "ScriptedDriver.h"
#include "SettingsFileUpdate.h"
#include "compat/kernlib/StaticFileManager.h"
#include "ToolFramework.h"
#include "Translations.h"

const QString kToolName = QStringLiteral("BrivelDataRootMove");

namespace {

constexpr int kFailed = -1;
constexpr int kServiceStartMilliseconds = 30000;
// The service was told to exit; a service that does not is reported, never copied under.
constexpr int kServiceExitMilliseconds = 30000;
const QString kSettingsFolderKey = QStringLiteral("SettingsFolder");

QString tr(const char* source)
{
    return QCoreApplication::translate("QObject", source);
}

// Shows the refusal and gives the status the tool then ends with.
int refuse(const QString& text)
{
    QMessageBox::critical(nullptr, tr("Application data root error"), text, QMessageBox::Ok, QMessageBox::NoButton);
    return kFailed;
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

// The refusal of a second running copy; empty when this is the only one.
QString secondInstanceRefusal()
{
    try {
        if (getRunningProcesses(kToolName).size() >= 2)
            return tr("Another instance of BrivelDataRootMove is running");
        return QString();
    } catch (const std::runtime_error& error) {
        return tr("Brivel processes checking error: '%1'").arg(QString::fromLocal8Bit(error.what()));
    }
}

// The refusal of an old root that cannot be moved; empty when it can.
QString oldRootRefusal(const QString& oldRoot)
{
    if (oldRoot == QLatin1String("/"))
        return tr("The application data root '%1' cannot be moved").arg(oldRoot);
    const QString settingsFile = oldRoot + QStringLiteral("/settings/settingsNew.xml");
    if (!QFileInfo(settingsFile).isFile())
        return tr("The application data root '%1' cannot be moved: '%2' is missing").arg(oldRoot, settingsFile);
    return QString();
}

// Starts the data service beside the application bundle, its output discarded so that it can
// never block on a full pipe.
void startDataService(QProcess& service)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../../../BrivelDataService");
    service.setStandardOutputFile(QProcess::nullDevice());
    service.setStandardErrorFile(QProcess::nullDevice());
    service.start(folder + QStringLiteral("/node"), {folder + QStringLiteral("/webmain.js")}, QIODevice::WriteOnly);
    service.waitForStarted(kServiceStartMilliseconds);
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

// After the service was told to exit: the refusal when it or another process of the product still
// runs; empty when nothing does.
QString serviceStillRunningRefusal(QProcess& service)
{
    service.waitForFinished(kServiceExitMilliseconds);
    return BrowseDataRootDialog::productProcessRefusal([&service](const QString& name) {
        QStringList running = getRunningProcesses(name);
        if (service.state() != QProcess::NotRunning)
            running << QStringLiteral("BrivelDataService - node (%1)").arg(service.processId());
        return running;
    });
}

QString settingsFileRefusal(SettingsUpdateResult result, const QString& settingsFile)
{
    switch (result) {
    case SettingsUpdateResult::Ok:
        return QString();
    case SettingsUpdateResult::CannotRead:
        return tr("Cannot read settings file '%1'").arg(settingsFile);
    case SettingsUpdateResult::CannotParse:
        return tr("Cannot parse settings file '%1'").arg(settingsFile);
    case SettingsUpdateResult::NoDataRootPreference:
        return tr("Failed to update the application data root in settings file '%1'").arg(settingsFile);
    case SettingsUpdateResult::CannotSave:
        break;
    }
    return tr("Failed to save settings file '%1'").arg(settingsFile);
}

void showResult(bool oldRootRemoved, const QString& oldRoot)
{
    const QString title = tr("Application data root");
    if (oldRootRemoved) {
        QMessageBox::information(nullptr, title,
                                 tr("The application data root was moved successfully. Changes will take effect on "
                                    "the next startup of Brivel"),
                                 QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    QMessageBox::warning(nullptr, title,
                         tr("The application data root was moved successfully. Changes will take effect on the next "
                            "startup of Brivel. Note that BrivelDataRootMove could not remove the old application "
                            "data root '%1'. Probably some files are still in use. Please, remove the old data root "
                            "manually when all the files are released")
                             .arg(oldRoot),
                         QMessageBox::Ok, QMessageBox::NoButton);
}

// Steps 1 to 4 with the settings between them; the old root is removed only after every copy and
// rewrite, the settings file and the settings store succeeded.
int moveDataRoot(const QString& oldRoot, const QString& newRoot, QSettings& serverStore)
{
    QStringList copied;
    if (!copyDataRoot(oldRoot, newRoot, &copied))
        return refuse(tr("Failed to copy data root"));
    if (!updateJobTickets(oldRoot, newRoot))
        return refuse(tr("Failed to update job tickets"));
    if (!updateFlows(oldRoot, newRoot))
        return refuse(tr("Failed to update flows"));
    const QString settingsFolder = newRoot + QStringLiteral("/settings");
    const QString settingsFile = settingsFolder + QStringLiteral("/settingsNew.xml");
    const QString settingsRefusal = settingsFileRefusal(updateSettingsFile(settingsFile, newRoot), settingsFile);
    if (!settingsRefusal.isEmpty())
        return refuse(settingsRefusal);
    serverStore.setValue(kSettingsFolderKey, settingsFolder);
    serverStore.sync();
    if (serverStore.status() != QSettings::NoError)
        return refuse(tr("Failed to save settings file '%1'").arg(serverStore.fileName()));
    showResult(removeOldDataRoot(oldRoot, newRoot, copied), oldRoot);
    return 0;
}

// Everything between the framework start and its teardown.
int runFlow()
{
    installTranslations();
    QString refusal = secondInstanceRefusal();
    if (!refusal.isEmpty())
        return refuse(refusal);

    QSettings serverStore(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Talmero"),
                          QStringLiteral("Brivel Server"));
    const QString storedFolder = serverStore.value(kSettingsFolderKey).toString();
    if (storedFolder.isEmpty() || !QFileInfo::exists(storedFolder))
        return refuse(tr("Settings folder '%1' does not exist").arg(storedFolder));
    const QString oldRoot = QDir::cleanPath(QFileInfo(storedFolder).absolutePath());
    refusal = oldRootRefusal(oldRoot);
    if (!refusal.isEmpty())
        return refuse(refusal);

    BrowseDataRootDialog dialog(oldRoot);
    if (dialog.exec() != QDialog::Accepted)
        return kFailed;

    QProcess service;
    startDataService(service);
    if (!clearDataRootInService()) {
        refuse(tr("Failed to clear data root in BrivelDataService"));
        GNNetworkTerminate();
        return kFailed;
    }
    GNNetworkTerminate();
    refusal = serviceStillRunningRefusal(service);
    if (!refusal.isEmpty())
        return refuse(refusal);

    // The dialog accepted only an absolute path; made absolute again so that no relative path can
    // ever reach a document.
    const QString newRoot =
        QDir::cleanPath(QDir::root().absoluteFilePath(ZvCore::StaticFileManager::cleanPath(dialog.newDataRoot())));
    return moveDataRoot(oldRoot, newRoot, serverStore);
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
    const std::unique_ptr<ScriptedDriver> driver(ScriptedDriver::fromEnvironment(nullptr));
    const int status = runFlow();
    ignoringExceptions(unloadTranslations);
    ignoringExceptions(stopFramework);
    ignoringExceptions(KernlibStaticDataInitializer::finalizeBasicFramework);
    return status;
}
