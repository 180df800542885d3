// Implements the checks before a move: the settings folder and data root the store names, the
// folder typed as the new root, and the running processes of the tool and of the product.
#include "MoveChecks.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

#include "DataRootMoveTool.h"
#include "DataRootPaths.h"
#include "DocumentFailures.h"
#include "MoveCopyChecks.h"
#include "MoveSteps.h"
#include "SettingsFileUpdate.h"
#include "ToolText.h"

namespace {

// Every folder but "." and "..", hidden ones left out, as the move's copy lists them.
bool hasVisibleSubfolders(const QString& folder)
{
    return !QDir(folder).entryList(QDir::AllDirs | QDir::NoDotAndDotDot, QDir::NoSort).isEmpty();
}

}  // namespace

QString MoveChecks::secondInstanceRefusal(const ProcessCheck& check)
{
    try {
        if (check(kToolName).size() >= 2)
            return ToolText::tr("Another instance of BrivelDataRootMove is running");
        return QString();
    } catch (const std::runtime_error& error) {
        return ToolText::tr("Brivel processes checking error: '%1'").arg(QString::fromLocal8Bit(error.what()));
    }
}

QString MoveChecks::settingsFolderRefusal(const QString& storedFolder)
{
    if (storedFolder.isEmpty() || !QFileInfo::exists(storedFolder))
        return ToolText::tr("Settings folder '%1' does not exist").arg(storedFolder);
    return QString();
}

QString MoveChecks::dataRootOf(const QString& storedFolder)
{
    return QDir::cleanPath(QFileInfo(storedFolder).absolutePath());
}

QString MoveChecks::oldRootRefusal(const QString& oldRoot)
{
    if (oldRoot == QLatin1String("/"))
        return ToolText::tr("The application data root '%1' cannot be moved").arg(oldRoot);
    const QString names = MoveCopyChecks::oldRootNamesRefusal(oldRoot);
    if (!names.isEmpty())
        return names;
    const QString settingsFile = settingsFileOf(oldRoot);
    if (!QFileInfo(settingsFile).isFile())
        return ToolText::tr("The application data root '%1' cannot be moved: '%2' is missing")
            .arg(oldRoot, settingsFile);
    // Found now rather than after the whole copy.
    ZvCore::SaveFailure why;
    return settingsFileRefusal(checkSettingsFile(settingsFile, oldRoot, QStringLiteral("/"), &why), settingsFile, why);
}

QString MoveChecks::documentsRefusal(const QString& oldRoot, const QString& newRoot)
{
    // The copy of the settings file is this file, so a trial on it tells what the move would meet.
    const QString settingsFile = settingsFileOf(oldRoot);
    ZvCore::SaveFailure why;
    const QString refusal =
        settingsFileRefusal(checkSettingsFile(settingsFile, oldRoot, newRoot, &why), settingsFile, why);
    if (!refusal.isEmpty())
        return refusal + QStringLiteral(". ") + ToolText::tr("Nothing was copied");
    const UnwrittenDocuments unwritten = documentsThatCannotTake(oldRoot, newRoot);
    if (unwritten.isEmpty())
        return QString();
    return ToolText::tr("The job tickets and flows of '%1' cannot all take the new application data root '%2': %3. "
                        "Nothing was copied")
        .arg(oldRoot, newRoot, unwrittenDocumentsText(unwritten));
}

QString MoveChecks::newRootRefusal(const QString& folder, const QString& oldRoot)
{
    // A relative path would be taken against the tool's working folder, which the user cannot see.
    if (QDir::isRelativePath(folder))
        return tr("Folder '%1' is not an absolute path. Please, choose another folder").arg(folder);
    if (!QFileInfo(folder).isDir())
        return tr("Folder '%1' does not exist").arg(folder);
    // Removing the old root afterwards must never remove the new one, nor copy a root into itself.
    switch (relationOfRoots(folder, oldRoot)) {
    case RootRelation::Same:
    case RootRelation::Inside:
        return tr("Folder '%1' is the current application data root or lies inside it. Please, choose another folder")
            .arg(folder);
    case RootRelation::Contains:
        return tr("Folder '%1' contains the current application data root. Please, choose another folder").arg(folder);
    case RootRelation::Apart:
        break;
    }
    if (hasVisibleSubfolders(folder))
        return tr("Folder '%1' contains subfolders. Please, choose another folder").arg(folder);
    return MoveCopyChecks::newRootAccessRefusal(folder);
}

QString MoveChecks::productProcessRefusal(const ProcessCheck& check)
{
    try {
        const QStringList running = check(kProductFamily);
        if (running.isEmpty())
            return QString();
        return tr("Cannot move the application data root because the following Brivel processes are running:\n%1\n\n"
                  "Please, quit Brivel or terminate these processes manually.")
            .arg(running.join(QLatin1Char('\n')));
    } catch (const std::runtime_error& error) {
        return tr("Brivel processes checking error: '%1'").arg(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return tr("Brivel processes checking error: Unknown error");
    }
}
