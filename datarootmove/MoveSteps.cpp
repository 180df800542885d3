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
#include "compat/kernlib/XmlTextEncoding.h"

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

// A document kind of steps 2 and 3: how one is opened, rewritten and saved.
struct DocumentKind {
    const char* name;
    ZvCore::XmlPathDocument* (*open)(const QString& path);
    void (*rewrite)(ZvCore::XmlPathDocument& document, const QString& oldRoot, const QString& newRoot);
    bool (*save)(const ZvCore::XmlPathDocument& document, const QString& path);
};

const DocumentKind kTicket{
    "job ticket",
    [](const QString& path) -> ZvCore::XmlPathDocument* { return ZvCore::IJT::open(path, true, false, true); },
    [](ZvCore::XmlPathDocument& document, const QString& oldRoot, const QString& newRoot) {
        document.updatePath(oldRoot, newRoot);
    },
    [](const ZvCore::XmlPathDocument& document, const QString& path) {
        return static_cast<const ZvCore::IJT&>(document).saveToFile(path, true);
    }};
const DocumentKind kFlow{"flow",
                         [](const QString& path) -> ZvCore::XmlPathDocument* { return ZvCore::Flow::open(path); },
                         [](ZvCore::XmlPathDocument& document, const QString& oldRoot, const QString& newRoot) {
                             auto& flow = static_cast<ZvCore::Flow&>(document);
                             flow.updatePath(oldRoot, newRoot);
                             flow.UpdateVersion();
                         },
                         [](const ZvCore::XmlPathDocument& document, const QString& path) {
                             return static_cast<const ZvCore::Flow&>(document).save(path);
                         }};

// Opens, rewrites and saves one document in place; why it could not be saved, None when it was or
// when it is passed over.
ZvCore::SaveFailure updateDocument(const DocumentKind& kind, const QString& path, const QString& oldRoot,
                                   const QString& newRoot, PassedOver* passedOver)
{
    const std::unique_ptr<ZvCore::XmlPathDocument> document(kind.open(path));
    if (!document) {
        passOver(path, kind.name, passedOver);
        return ZvCore::SaveFailure();
    }
    kind.rewrite(*document, oldRoot, newRoot);
    kind.save(*document, path);
    return document->lastSaveFailure();
}

// Why the document could not take the new root, found by rewriting it in memory; None when it could
// or is no such document.
ZvCore::SaveFailure trialOf(const DocumentKind& kind, const QString& path, const QString& oldRoot,
                            const QString& newRoot)
{
    const std::unique_ptr<ZvCore::XmlPathDocument> document(kind.open(path));
    if (!document)
        return ZvCore::SaveFailure();
    kind.rewrite(*document, oldRoot, newRoot);
    return document->saveProblem();
}

// Whether the document's first bytes say its encoding may not hold a character of `text`.
bool mayNotHold(const QString& path, const QString& text)
{
    constexpr qint64 kHead = 1024;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && ZvCore::XmlTextEncoding::mayNotHold(file.read(kHead), text);
}

// Rewrites each document of a step; the step goes on past one that cannot be saved, so that the
// user learns of all of them at once. False when any could not be.
bool updateDocuments(const DocumentKind& kind, const QStringList& paths, const QString& oldRoot, const QString& newRoot,
                     MoveProgress& progress, PassedOver* passedOver, UnwrittenDocuments* unwritten)
{
    bool all = true;
    for (const QString& path : paths) {
        const ZvCore::SaveFailure why = updateDocument(kind, path, oldRoot, newRoot, passedOver);
        if (why.kind != ZvCore::SaveFailure::Kind::None) {
            toolLog(
                ZvCore::BasicQtLogger::Error,
                QStringLiteral("Cannot save %1 '%2': %3").arg(QLatin1String(kind.name), path, saveFailureText(why)));
            // Named as the user knows it: the copy is gone once the move is undone.
            const QString original =
                path.startsWith(newRoot + QLatin1Char('/')) ? oldRoot + path.mid(newRoot.size()) : path;
            if (unwritten != nullptr)
                unwritten->append(UnwrittenDocument{original, why});
            all = false;
        }
        progress.advance();
    }
    return all;
}

QStringList jobFolders(const QString& tickets)
{
    QStringList folders;
    const QDir dir(tickets);
    for (const QString& job : dir.entryList(kVisibleFolders, QDir::NoSort))
        folders << dir.absoluteFilePath(job);
    return folders;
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

bool updateJobTickets(const QString& oldRoot, const QString& newRoot, MoveProgress& progress, PassedOver* passedOver,
                      UnwrittenDocuments* unwritten)
{
    if (oldRoot.isEmpty() || newRoot.isEmpty())
        return false;
    const QString tickets = newRoot + QStringLiteral("/tickets");
    const StepScope step(progress, ToolText::tr("Step 2 of 4. Updating job tickets"), countFilesBelow(tickets));
    const BatchedDocumentWrites batch;
    bool all = true;
    for (const QString& job : jobFolders(tickets)) {
        QCoreApplication::processEvents();
        // A ticket left pointing into the old root would break once the old root is removed.
        if (!updateDocuments(kTicket, filePaths(job), oldRoot, newRoot, progress, passedOver, unwritten))
            all = false;
    }
    progress.finish();
    return all;
}

bool updateFlows(const QString& oldRoot, const QString& newRoot, MoveProgress& progress, PassedOver* passedOver,
                 UnwrittenDocuments* unwritten)
{
    if (oldRoot.isEmpty() || newRoot.isEmpty())
        return false;
    const QStringList paths = filePaths(newRoot + QStringLiteral("/flows"));
    const StepScope step(progress, ToolText::tr("Step 3 of 4. Updating flows"), paths.size());
    const BatchedDocumentWrites batch;
    bool all = true;
    for (const QString& path : paths) {
        QCoreApplication::processEvents();
        if (!updateDocuments(kFlow, {path}, oldRoot, newRoot, progress, passedOver, unwritten))
            all = false;
    }
    if (!all)
        progress.finish();
    return all;
}

UnwrittenDocuments documentsThatCannotTake(const QString& oldRoot, const QString& newRoot)
{
    UnwrittenDocuments cannot;
    if (!ZvCore::XmlTextEncoding::hasAstral(newRoot))
        return cannot;
    const auto trial = [&](const DocumentKind& kind, const QString& path) {
        if (!mayNotHold(path, newRoot))
            return;
        const ZvCore::SaveFailure why = trialOf(kind, path, oldRoot, newRoot);
        if (why.kind != ZvCore::SaveFailure::Kind::None)
            cannot.append(UnwrittenDocument{path, why});
    };
    for (const QString& job : jobFolders(oldRoot + QStringLiteral("/tickets"))) {
        for (const QString& path : filePaths(job))
            trial(kTicket, path);
    }
    for (const QString& path : filePaths(oldRoot + QStringLiteral("/flows")))
        trial(kFlow, path);
    return cannot;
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
