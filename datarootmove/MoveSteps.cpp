// Implements the move steps: copying the old root's subfolders, rewriting the paths inside the
// copied job tickets and flows, and removing what was copied from the old root.
#include "MoveSteps.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "DRMFileHandler.h"
#include "DataRootPaths.h"
#include "DiskSync.h"
#include "MoveProgress.h"
#include "ToolLog.h"
#include "ToolText.h"
#include "compat/kernlib/BaseFileHandler.h"
#include "compat/kernlib/Flow.h"
#include "compat/kernlib/IJT.h"

namespace {

// Every folder but "." and "..", hidden ones left out.
constexpr QDir::Filters kVisibleFolders = QDir::AllDirs | QDir::NoDotAndDotDot;
// Every entry, hidden ones included: what makes a folder not empty.
constexpr QDir::Filters kAnyEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
// The file handler's name for an item it is removing.
const QString kSetAsidePrefix = QStringLiteral(".~#~_del_");

// Ends the step's progress on every way out of it.
class StepScope {
public:
    StepScope(MoveProgress& progress, const QString& label, int maximum) : progress_(progress)
    {
        progress_.begin(label, maximum);
    }
    ~StepScope() { progress_.end(); }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;

private:
    MoveProgress& progress_;
};

// Lets the documents of a step be written without waiting for the disk after each one; the move
// syncs the new root's file system once before it relies on them.
class BatchedDocumentWrites {
public:
    BatchedDocumentWrites() : handler_(ZvCore::BaseFileHandler::instance())
    {
        if (handler_ != nullptr) {
            wasSyncing_ = handler_->syncEachWrite();
            handler_->setSyncEachWrite(false);
        }
    }
    ~BatchedDocumentWrites()
    {
        if (handler_ != nullptr && handler_ == ZvCore::BaseFileHandler::sInstance)
            handler_->setSyncEachWrite(wasSyncing_);
    }
    BatchedDocumentWrites(const BatchedDocumentWrites&) = delete;
    BatchedDocumentWrites& operator=(const BatchedDocumentWrites&) = delete;

private:
    ZvCore::BaseFileHandler* handler_;
    bool wasSyncing_ = true;
};

std::unique_ptr<DRMFileHandler> makeHandlerWith(const FileHandlerMaker& makeHandler)
{
    return makeHandler ? makeHandler() : std::make_unique<DRMFileHandler>();
}

int countFilesBelow(const QString& folder)
{
    int count = 0;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++count;
    return count;
}

QStringList filePaths(const QString& folder)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::NoSort))
        paths << dir.absoluteFilePath(name);
    return paths;
}

// A document that does not open keeps its paths; the log says which and why.
void passOver(const QString& path, const char* kind, PassedOver* passedOver)
{
    const QString why = QFileInfo(path).isReadable() ? QStringLiteral("it is not a well-formed %1").arg(kind)
                                                     : QStringLiteral("it cannot be read");
    toolLog(ZvCore::BasicQtLogger::Warning,
            QStringLiteral("Passed over '%1': %2, so it keeps the paths it holds").arg(path, why));
    if (passedOver != nullptr)
        passedOver->append(path);
}

// Opens, rewrites and saves one ticket; false only when a ticket could not be saved.
bool updateJobTicket(const QString& path, const QString& oldRoot, const QString& newRoot, PassedOver* passedOver)
{
    const std::unique_ptr<ZvCore::IJT> ticket(ZvCore::IJT::open(path, true, false, true));
    if (!ticket) {
        passOver(path, "job ticket", passedOver);
        return true;
    }
    ticket->updatePath(oldRoot, newRoot);
    return ticket->saveToFile(path, true);
}

bool updateFlow(const QString& path, const QString& oldRoot, const QString& newRoot, PassedOver* passedOver)
{
    const std::unique_ptr<ZvCore::Flow> flow(ZvCore::Flow::open(path));
    if (!flow) {
        passOver(path, "flow", passedOver);
        return true;
    }
    flow->updatePath(oldRoot, newRoot);
    flow->UpdateVersion();
    return flow->save(path);
}

bool exists(const QString& path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

}  // namespace

QStringList namesToCopy(const QString& oldRoot)
{
    return QDir(oldRoot).entryList(kVisibleFolders, QDir::NoSort);
}

bool copyDataRoot(const QString& oldRoot, const QString& newRoot, MoveProgress& progress, CopyReport* report,
                  const QString& namePrefix, const FileHandlerMaker& makeHandler)
{
    CopyReport ignored;
    CopyReport& result = report != nullptr ? *report : ignored;
    result = CopyReport();
    if (oldRoot.isEmpty() || newRoot.isEmpty())
        return false;
    const QDir source(oldRoot);
    const QDir target(newRoot);
    if (!source.exists() || !target.exists())
        return false;
    const QStringList names = namesToCopy(oldRoot);
    const StepScope step(progress, ToolText::tr("Step 1 of 4. Copying data root"), names.size());
    const std::unique_ptr<DRMFileHandler> handler = makeHandlerWith(makeHandler);
    handler->noteLinksInto(QDir::cleanPath(source.absolutePath()));
    bool copiedAll = true;
    for (const QString& name : names) {
        QCoreApplication::processEvents();
        // Never onto something already there: the copy replaces nothing.
        const QString to = target.absoluteFilePath(namePrefix + name);
        if (exists(to)) {
            result.error = ToolText::tr("'%1' already exists").arg(to);
            copiedAll = false;
            break;
        }
        if (!handler->copyFolder(source.absoluteFilePath(name), to, nullptr, nullptr, nullptr, true)) {
            result.error = handler->lastError();
            copiedAll = false;
            break;
        }
        result.copied.append(name);
        progress.advance();
    }
    result.linksIntoOldRoot = handler->linksNoted();
    if (!copiedAll)
        progress.finish();
    return copiedAll;
}

bool updateJobTickets(const QString& oldRoot, const QString& newRoot, MoveProgress& progress, PassedOver* passedOver)
{
    if (oldRoot.isEmpty() || newRoot.isEmpty())
        return false;
    const QString tickets = newRoot + QStringLiteral("/tickets");
    const StepScope step(progress, ToolText::tr("Step 2 of 4. Updating job tickets"), countFilesBelow(tickets));
    const BatchedDocumentWrites batch;
    const QDir ticketsFolder(tickets);
    for (const QString& job : ticketsFolder.entryList(kVisibleFolders, QDir::NoSort)) {
        QCoreApplication::processEvents();
        for (const QString& path : filePaths(ticketsFolder.absoluteFilePath(job))) {
            // A ticket left pointing into the old root would break once the old root is removed.
            if (!updateJobTicket(path, oldRoot, newRoot, passedOver)) {
                toolLog(ZvCore::BasicQtLogger::Error, QStringLiteral("Cannot save job ticket '%1'").arg(path));
                progress.finish();
                return false;
            }
            progress.advance();
        }
    }
    progress.finish();
    return true;
}

bool updateFlows(const QString& oldRoot, const QString& newRoot, MoveProgress& progress, PassedOver* passedOver)
{
    if (oldRoot.isEmpty() || newRoot.isEmpty())
        return false;
    const QStringList paths = filePaths(newRoot + QStringLiteral("/flows"));
    const StepScope step(progress, ToolText::tr("Step 3 of 4. Updating flows"), paths.size());
    const BatchedDocumentWrites batch;
    for (const QString& path : paths) {
        QCoreApplication::processEvents();
        if (!updateFlow(path, oldRoot, newRoot, passedOver)) {
            toolLog(ZvCore::BasicQtLogger::Error, QStringLiteral("Cannot save flow '%1'").arg(path));
            progress.finish();
            return false;
        }
        progress.advance();
    }
    return true;
}

bool removeOldDataRoot(const QString& oldRoot, const QString& newRoot, const QStringList& copied,
                       MoveProgress& progress, QStringList* leftOver, const FileHandlerMaker& makeHandler)
{
    if (leftOver != nullptr)
        leftOver->clear();
    const StepScope step(progress, ToolText::tr("Step 4 of 4. Removing old data root"), 0);
    QCoreApplication::processEvents();
    // Nothing of the old root goes before the copy and the rewritten documents are on disk.
    if (!syncFileSystemOf(newRoot))
        return false;
    const std::unique_ptr<DRMFileHandler> handler = makeHandlerWith(makeHandler);
    const QDir root(oldRoot);
    bool removedAll = true;
    for (const QString& name : copied) {
        const QString path = root.absoluteFilePath(name);
        if (relationOfRoots(newRoot, path) != RootRelation::Apart || !handler->remove(path, true))
            removedAll = false;
    }
    // Loose files and hidden folders were not copied, so they keep the old root in place; what a
    // removal set aside and could not finish is a removal that failed.
    const QStringList remaining = root.entryList(kAnyEntry, QDir::Name);
    for (const QString& name : remaining) {
        if (name.startsWith(kSetAsidePrefix))
            removedAll = false;
        else if (!copied.contains(name) && leftOver != nullptr)
            leftOver->append(name);
    }
    if (removedAll && remaining.isEmpty())
        removedAll = handler->removeFolder(oldRoot);
    return removedAll && (!remaining.isEmpty() || !exists(oldRoot));
}
