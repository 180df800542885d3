// Implements the move steps: copying the old root's subfolders, rewriting the paths inside the
// copied job tickets and flows, and removing what was copied from the old root.
#include "MoveSteps.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>

#include <fcntl.h>
#include <unistd.h>

#include "compat/kernlib/BaseFileHandler.h"
#include "DRMFileHandler.h"
#include "DataRootPaths.h"
#include "compat/kernlib/Flow.h"
#include "compat/kernlib/IJT.h"

namespace {

// Every folder but "." and "..", hidden ones left out.
constexpr QDir::Filters kVisibleFolders = QDir::AllDirs | QDir::NoDotAndDotDot;
// Every entry, hidden ones included: what makes a folder not empty.
constexpr QDir::Filters kAnyEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

QString text(const char* source)
{
    return QCoreApplication::translate("QObject", source);
}

// The progress window of one step: a title bar without buttons, no cancel button, shown at once.
class StepProgress {
public:
    StepProgress(const QString& label, int maximum) : dialog_(label, QString(), 0, maximum, nullptr, kFlags)
    {
        dialog_.setWindowTitle(text("Moving data root"));
        dialog_.setWindowModality(Qt::WindowModal);
        dialog_.setMinimumDuration(0);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setValue(0);
    }
    void advance() { dialog_.setValue(dialog_.value() + 1); }
    void finish() { dialog_.setValue(dialog_.maximum()); }
    void close() { dialog_.close(); }

private:
    static constexpr Qt::WindowFlags kFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    QProgressDialog dialog_;
};

// Lets the documents of a step be written without waiting for the disk after each one; the move
// syncs the new root's file system once before anything of the old root is removed.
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

// Writes everything of the folder's file system to disk; false when that failed.
bool syncFileSystemOf(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
}

std::unique_ptr<DRMFileHandler> makeHandlerWith(const FileHandlerMaker& makeHandler)
{
    return makeHandler ? makeHandler() : std::make_unique<DRMFileHandler>();
}

QStringList visibleSubfolders(const QString& folder)
{
    return QDir(folder).entryList(kVisibleFolders, QDir::NoSort);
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

// Opens, rewrites and saves one ticket; a file that is no ticket is passed over.
bool updateJobTicket(const QString& path, const QString& oldRoot, const QString& newRoot)
{
    const std::unique_ptr<ZvCore::IJT> ticket(ZvCore::IJT::open(path, true, false, true));
    if (!ticket)
        return true;
    ticket->updatePath(oldRoot, newRoot);
    return ticket->saveToFile(path, true);
}

bool updateFlow(const QString& path, const QString& oldRoot, const QString& newRoot)
{
    const std::unique_ptr<ZvCore::Flow> flow(ZvCore::Flow::open(path));
    if (!flow)
        return true;
    flow->updatePath(oldRoot, newRoot);
    flow->UpdateVersion();
    return flow->save(path);
}

bool isEmptyFolder(const QString& folder)
{
    return QDir(folder).entryList(kAnyEntry, QDir::NoSort).isEmpty();
}

}  // namespace

bool copyDataRoot(const QString& oldRoot, const QString& newRoot, QStringList* copied,
                  const FileHandlerMaker& makeHandler)
{
    if (copied != nullptr)
        copied->clear();
    if (oldRoot.isEmpty() || newRoot.isEmpty())
        return false;
    const QDir source(oldRoot);
    const QDir destination(newRoot);
    if (!source.exists() || !destination.exists())
        return false;
    const QStringList names = visibleSubfolders(oldRoot);
    StepProgress progress(text("Step 1 of 4. Copying data root"), names.size());
    const std::unique_ptr<DRMFileHandler> handler = makeHandlerWith(makeHandler);
    for (const QString& name : names) {
        QCoreApplication::processEvents();
        if (!handler->copyFolder(source.absoluteFilePath(name), destination.absoluteFilePath(name), nullptr, nullptr,
                                 nullptr, true)) {
            progress.finish();
            return false;
        }
        if (copied != nullptr)
            copied->append(name);
        progress.advance();
    }
    return true;
}

bool updateJobTickets(const QString& oldRoot, const QString& newRoot)
{
    if (oldRoot.isEmpty() || newRoot.isEmpty())
        return false;
    const QString tickets = newRoot + QStringLiteral("/tickets");
    StepProgress progress(text("Step 2 of 4. Updating job tickets"), countFilesBelow(tickets));
    const BatchedDocumentWrites batch;
    const QDir ticketsFolder(tickets);
    for (const QString& job : visibleSubfolders(tickets)) {
        QCoreApplication::processEvents();
        for (const QString& path : filePaths(ticketsFolder.absoluteFilePath(job))) {
            // A ticket left pointing into the old root would break once the old root is removed.
            if (!updateJobTicket(path, oldRoot, newRoot)) {
                progress.finish();
                return false;
            }
            progress.advance();
        }
    }
    progress.finish();
    return true;
}

bool updateFlows(const QString& oldRoot, const QString& newRoot)
{
    if (oldRoot.isEmpty() || newRoot.isEmpty())
        return false;
    const QStringList paths = filePaths(newRoot + QStringLiteral("/flows"));
    StepProgress progress(text("Step 3 of 4. Updating flows"), paths.size());
    const BatchedDocumentWrites batch;
    for (const QString& path : paths) {
        QCoreApplication::processEvents();
        if (!updateFlow(path, oldRoot, newRoot)) {
            progress.finish();
            return false;
        }
        progress.advance();
    }
    return true;
}

bool removeOldDataRoot(const QString& oldRoot, const QString& newRoot, const QStringList& copied,
                       const FileHandlerMaker& makeHandler)
{
    StepProgress progress(text("Step 4 of 4. Removing old data root"), 0);
    QCoreApplication::processEvents();
    // Nothing of the old root goes before the copy and the rewritten documents are on disk.
    if (!syncFileSystemOf(newRoot)) {
        progress.close();
        return false;
    }
    const std::unique_ptr<DRMFileHandler> handler = makeHandlerWith(makeHandler);
    const QDir root(oldRoot);
    bool removedAll = true;
    for (const QString& name : copied) {
        const QString path = root.absoluteFilePath(name);
        if (relationOfRoots(newRoot, path) != RootRelation::Apart || !handler->removeFolder(path))
            removedAll = false;
    }
    // Loose files and hidden folders were not copied, so they keep the old root in place.
    if (removedAll && isEmptyFolder(oldRoot))
        removedAll = handler->removeFolder(oldRoot);
    progress.close();
    return removedAll && !QFileInfo::exists(oldRoot);
}
