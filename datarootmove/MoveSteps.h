#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "DocumentFailures.h"
#include "DocumentPrints.h"

class DRMFileHandler;
class MoveProgress;

// The four steps of a move; each reports its progress through `progress` (a window per step in
// the tool).

// Makes the file handler of a step that copies or removes; the default makes a DRMFileHandler.
using FileHandlerMaker = std::function<std::unique_ptr<DRMFileHandler>()>;

// What step 1 did and noticed.
struct CopyReport {
    QStringList copied;            // the names copied, in order
    QStringList linksIntoOldRoot;  // symbolic links copied as they are whose absolute target lies in the old root
    QString error;                 // why the copy stopped, when it did
};

// What steps 2 and 3 passed over: the documents that could not be read, which keep their paths.
using PassedOver = QStringList;

// The old root's visible subfolders, including links to folders: what step 1 copies.
QStringList namesToCopy(const QString& oldRoot);

// Step 1: copies the old root's visible subfolders into the new root, each under its own name after
// `namePrefix`, stopping at the first copy that fails (what was copied stays for the caller to
// remove). A name already taken in the new root fails the copy: nothing there is replaced.
bool copyDataRoot(const QString& oldRoot, const QString& newRoot, MoveProgress& progress, CopyReport* report,
                  const QString& namePrefix = QString(), const FileHandlerMaker& makeHandler = FileHandlerMaker());
// Step 2: moves the paths of every job ticket one level below each visible subfolder of the new
// root's "tickets" folder from the old root to the new one. False when a ticket cannot be saved:
// the step goes on with the others, and `unwritten` receives each such ticket, named by its path
// in the old root, with why. A file its owner may not read is read with the owner's read access
// lent for the read (noted in the lend book in use), or named in `unwritten` when it cannot be; a
// file that reads but is not a well-formed ticket is passed over, logged and added to `passedOver`. Several tickets are rewritten at once on threads of the step's own; the
// progress, the log and both lists come on the calling thread in listing order all the same.
// `prints` receives each document's print as it was before its rewrite, by its path below the root.
bool updateJobTickets(const QString& oldRoot, const QString& newRoot, MoveProgress& progress,
                      PassedOver* passedOver = nullptr, UnwrittenDocuments* unwritten = nullptr,
                      DocumentPrints* prints = nullptr);
// Step 3: the same for every flow in the new root's "flows" folder, also bringing its version up
// to date.
bool updateFlows(const QString& oldRoot, const QString& newRoot, MoveProgress& progress,
                 PassedOver* passedOver = nullptr, UnwrittenDocuments* unwritten = nullptr,
                 DocumentPrints* prints = nullptr);
// The tickets and flows of the old root that steps 2 and 3 could not save with `newRoot`, found
// before anything is copied, with why. Only a document whose encoding may not hold a character of
// the new root is rewritten (in memory) to know: every other one takes any root its settings file
// takes.
UnwrittenDocuments documentsThatCannotTake(const QString& oldRoot, const QString& newRoot);
// Step 4: once the new root's file system is synced to disk, removes from the old root exactly the
// items named in `copied` (step 1's copies, or what an earlier removal of them set aside; those
// already gone count as removed), never one that holds or is the new root, then the old root itself
// when nothing else is left in it. False when a copied subfolder,
// or what its removal set aside, stays; `leftOver` receives what else keeps the old root in place.
bool removeOldDataRoot(const QString& oldRoot, const QString& newRoot, const QStringList& copied,
                       MoveProgress& progress, QStringList* leftOver = nullptr,
                       const FileHandlerMaker& makeHandler = FileHandlerMaker());
