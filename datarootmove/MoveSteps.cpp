// Implements the move steps: copying the old root's subfolders, rewriting the paths inside the
// copied job tickets and flows, and removing what was copied from the old root.
#include "MoveSteps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "DRMFileHandler.h"
#include "DataRootPaths.h"
#include "DiskSync.h"
#include "DocumentPrints.h"
#include "MoveProgress.h"
#include "ToolLog.h"
#include "ToolText.h"
#include "compat/kernlib/BaseFileHandler.h"
#include "compat/kernlib/Flow.h"
#include "compat/kernlib/IJT.h"
#include "compat/kernlib/XmlTextEncoding.h"
#include "compat/posix/PosixIO.h"
#include "fileops/FileHandlerSupport.h"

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
// syncs the new root's file system once before it relies on them. Made before the step's threads
// start, it also makes the shared handler they then only read.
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

// A document kind of steps 2 and 3: how one is opened or parsed, rewritten and saved.
struct DocumentKind {
    const char* name;
    ZvCore::XmlPathDocument* (*open)(const QString& path);
    ZvCore::XmlPathDocument* (*parse)(const QByteArray& bytes);
    void (*rewrite)(ZvCore::XmlPathDocument& document, const QString& oldRoot, const QString& newRoot);
    bool (*save)(const ZvCore::XmlPathDocument& document, const QString& path);
};

const DocumentKind kTicket{
    "job ticket",
    [](const QString& path) -> ZvCore::XmlPathDocument* { return ZvCore::IJT::open(path, true, false, true); },
    [](const QByteArray& bytes) -> ZvCore::XmlPathDocument* { return ZvCore::IJT::parse(bytes, true); },
    [](ZvCore::XmlPathDocument& document, const QString& oldRoot, const QString& newRoot) {
        document.updatePath(oldRoot, newRoot);
    },
    [](const ZvCore::XmlPathDocument& document, const QString& path) {
        return static_cast<const ZvCore::IJT&>(document).saveToFile(path, true);
    }};
const DocumentKind kFlow{"flow",
                         [](const QString& path) -> ZvCore::XmlPathDocument* { return ZvCore::Flow::open(path); },
                         [](const QByteArray& bytes) -> ZvCore::XmlPathDocument* { return ZvCore::Flow::parse(bytes); },
                         [](ZvCore::XmlPathDocument& document, const QString& oldRoot, const QString& newRoot) {
                             auto& flow = static_cast<ZvCore::Flow&>(document);
                             flow.updatePath(oldRoot, newRoot);
                             flow.UpdateVersion();
                         },
                         [](const ZvCore::XmlPathDocument& document, const QString& path) {
                             return static_cast<const ZvCore::Flow&>(document).save(path);
                         }};

// What became of one document of a step: passed over when it did not open, else why it could not
// be saved (None when it was).
struct Rewritten {
    QString path;
    bool opened = false;
    ZvCore::SaveFailure why;
    bool printed = false;  // its print taken from the bytes rewritten
    DocumentPrint print;
    bool lentNotGivenBack = false;
};
using RewrittenGroup = std::vector<Rewritten>;

// Opens, rewrites and saves one document in place. It shares nothing written with another (the
// codec caches, Qt's and the document library's, have their own locks), so several run at once;
// what it found is told on the calling thread.
Rewritten rewriteDocument(const DocumentKind& kind, const QString& path, const QString& oldRoot, const QString& newRoot)
{
    Rewritten rewritten{path, false, ZvCore::SaveFailure(), false, DocumentPrint()};
    // One read gives the bytes parsed and the print of the copy as copied, which is the original as
    // it was then: one its owner may not read is read through a lend of its owner's read access, as
    // the copy lends it, given back before anything is written.
    const DocumentRead read = readDocument(AT_FDCWD, QFile::encodeName(path).constData(), LastLink::Followed);
    rewritten.printed = read.printed;
    rewritten.print = read.print;
    rewritten.lentNotGivenBack = read.lentNotGivenBack;
    if (read.error != 0) {
        // One that cannot be read is never passed over: it would keep the old root's paths.
        rewritten.opened = true;
        rewritten.why.kind = ZvCore::SaveFailure::Kind::NotRead;
        rewritten.why.error = read.error;
        return rewritten;
    }
    const std::unique_ptr<ZvCore::XmlPathDocument> document(read.regular ? kind.parse(read.bytes) : nullptr);
    if (!document)
        return rewritten;
    rewritten.opened = true;
    kind.rewrite(*document, oldRoot, newRoot);
    kind.save(*document, path);
    rewritten.why = document->lastSaveFailure();
    return rewritten;
}

RewrittenGroup rewriteDocuments(const DocumentKind& kind, const QStringList& paths, const QString& oldRoot,
                                const QString& newRoot)
{
    RewrittenGroup group;
    group.reserve(size_t(paths.size()));
    for (const QString& path : paths)
        group.push_back(rewriteDocument(kind, path, oldRoot, newRoot));
    return group;
}

// The most threads a rewrite step takes: on the standard data root more gained nothing.
constexpr unsigned kMostRewriteThreads = 4;

// Rewrites groups of documents on a few threads of its own while the calling thread takes what
// became of each group in order, so the log, the progress and the failures come as they would
// from one thread. With one group or one processor, each group is rewritten as it is taken.
class InOrderRewrite {
public:
    using Work = std::function<RewrittenGroup(int group)>;

    InOrderRewrite(int groups, Work work) : work_(std::move(work)), groups_(groups), slots_(size_t(groups))
    {
        const unsigned threads = std::min({kMostRewriteThreads, std::thread::hardware_concurrency(), unsigned(groups)});
        try {
            for (unsigned i = 0; threads > 1 && i < threads; ++i)
                threads_.emplace_back([this] { rewriteGroups(); });
        } catch (const std::system_error&) {
            // The threads made so far do the work; with none, it is done as it is taken.
        }
    }
    ~InOrderRewrite()
    {
        stop_ = true;
        for (std::thread& thread : threads_)
            thread.join();
    }
    InOrderRewrite(const InOrderRewrite&) = delete;
    InOrderRewrite& operator=(const InOrderRewrite&) = delete;

    // What became of the group; groups are taken in order, each once.
    RewrittenGroup take(int group)
    {
        if (threads_.empty())
            return work_(group);
        Slot& slot = slots_[size_t(group)];
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&slot] { return slot.ready; });
        if (slot.failure)
            std::rethrow_exception(slot.failure);
        return std::move(*slot.group);
    }

private:
    struct Slot {
        bool ready = false;
        std::optional<RewrittenGroup> group;
        std::exception_ptr failure;
    };

    void rewriteGroups()
    {
        for (int group = next_++; group < groups_ && !stop_; group = next_++) {
            Slot slot;
            try {
                slot.group = work_(group);
            } catch (...) {
                slot.failure = std::current_exception();
            }
            slot.ready = true;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                slots_[size_t(group)] = std::move(slot);
            }
            done_.notify_one();
        }
    }

    const Work work_;
    const int groups_;
    std::vector<Slot> slots_;
    std::atomic<int> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
};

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

// Tells what became of one document: one passed over or not saved is logged and noted, the progress
// advances either way. False when it could not be saved.
bool tellRewritten(const DocumentKind& kind, const Rewritten& document, const QString& oldRoot, const QString& newRoot,
                   MoveProgress& progress, PassedOver* passedOver, UnwrittenDocuments* unwritten)
{
    const QString& path = document.path;
    if (document.lentNotGivenBack)
        toolLog(ZvCore::BasicQtLogger::Warning,
                QStringLiteral("The mode lent to '%1' was not given back: its owner changed it meanwhile, or it could "
                               "not be changed")
                    .arg(path));
    if (!document.opened)
        passOver(path, kind.name, passedOver);
    const bool saved = document.why.kind == ZvCore::SaveFailure::Kind::None;
    if (!saved) {
        toolLog(ZvCore::BasicQtLogger::Error, QStringLiteral("Cannot save %1 '%2': %3")
                                                  .arg(QLatin1String(kind.name), path, saveFailureText(document.why)));
        // Named as the user knows it: the copy is gone once the move is undone.
        const QString original =
            path.startsWith(newRoot + QLatin1Char('/')) ? oldRoot + path.mid(newRoot.size()) : path;
        if (unwritten != nullptr)
            unwritten->append(UnwrittenDocument{original, document.why});
    }
    progress.advance();
    return saved;
}

// Rewrites the documents of a step, group by group (the paths of a group are listed by the thread
// that rewrites it), with pending events processed before each group as the step takes it. The step
// goes on past a document that cannot be saved, so that the user learns of all of them at once.
// False when any could not be.
bool updateDocuments(const DocumentKind& kind, int groups, const std::function<QStringList(int group)>& pathsOf,
                     const QString& oldRoot, const QString& newRoot, MoveProgress& progress, PassedOver* passedOver,
                     UnwrittenDocuments* unwritten, DocumentPrints* prints)
{
    InOrderRewrite rewrite(groups, [&](int group) { return rewriteDocuments(kind, pathsOf(group), oldRoot, newRoot); });
    bool all = true;
    for (int group = 0; group < groups; ++group) {
        QCoreApplication::processEvents();
        for (const Rewritten& document : rewrite.take(group)) {
            if (prints != nullptr && document.printed && document.path.startsWith(newRoot + QLatin1Char('/')))
                (*prints)[QFile::encodeName(document.path.mid(newRoot.size() + 1)).toStdString()] = document.print;
            if (!tellRewritten(kind, document, oldRoot, newRoot, progress, passedOver, unwritten))
                all = false;
        }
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
                      UnwrittenDocuments* unwritten, DocumentPrints* prints)
{
    if (oldRoot.isEmpty() || newRoot.isEmpty())
        return false;
    const QString tickets = newRoot + QStringLiteral("/tickets");
    const StepScope step(progress, ToolText::tr("Step 2 of 4. Updating job tickets"), countFilesBelow(tickets));
    const BatchedDocumentWrites batch;
    // A ticket left pointing into the old root would break once the old root is removed.
    const QStringList jobs = jobFolders(tickets);
    const bool all = updateDocuments(
        kTicket, jobs.size(), [&jobs](int job) { return filePaths(jobs.at(job)); }, oldRoot, newRoot, progress,
        passedOver, unwritten, prints);
    progress.finish();
    return all;
}

bool updateFlows(const QString& oldRoot, const QString& newRoot, MoveProgress& progress, PassedOver* passedOver,
                 UnwrittenDocuments* unwritten, DocumentPrints* prints)
{
    if (oldRoot.isEmpty() || newRoot.isEmpty())
        return false;
    const QStringList paths = filePaths(newRoot + QStringLiteral("/flows"));
    const StepScope step(progress, ToolText::tr("Step 3 of 4. Updating flows"), paths.size());
    const BatchedDocumentWrites batch;
    const bool all = updateDocuments(
        kFlow, paths.size(), [&paths](int flow) { return QStringList{paths.at(flow)}; }, oldRoot, newRoot, progress,
        passedOver, unwritten, prints);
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
    // Only an empty root goes: whatever appears in it after the listing above was never judged.
    int error = 0;
    if (removedAll && remaining.isEmpty())
        removedAll = Talmero::FileSupport::removeName(oldRoot, error, true);
    return removedAll && (!remaining.isEmpty() || !exists(oldRoot));
}
