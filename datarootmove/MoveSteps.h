#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DRMFileHandler;

// The four steps of a move, each under its own modal progress dialog titled "Moving data root".

// Makes the file handler of a step that copies or removes; the default makes a DRMFileHandler.
using FileHandlerMaker = std::function<std::unique_ptr<DRMFileHandler>()>;

// Step 1: copies the old root's visible subfolders into the new root, stopping at the first copy
// that fails (what was copied stays). `copied` receives the names copied, for step 4.
bool copyDataRoot(const QString& oldRoot, const QString& newRoot, QStringList* copied = nullptr,
                  const FileHandlerMaker& makeHandler = FileHandlerMaker());
// Step 2: moves the paths of every job ticket one level below each visible subfolder of the new
// root's "tickets" folder from the old root to the new one. False when a ticket cannot be saved.
bool updateJobTickets(const QString& oldRoot, const QString& newRoot);
// Step 3: the same for every flow in the new root's "flows" folder, also bringing its version up
// to date. False when a flow cannot be saved.
bool updateFlows(const QString& oldRoot, const QString& newRoot);
// Step 4: once the new root's file system is synced to disk, removes from the old root exactly the
// subfolders step 1 copied, never one that holds or is the new root, then the old root itself when
// nothing else is left in it. False when anything of the old root stays.
bool removeOldDataRoot(const QString& oldRoot, const QString& newRoot, const QStringList& copied,
                       const FileHandlerMaker& makeHandler = FileHandlerMaker());
