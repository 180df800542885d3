// Declares the checks made before a move, apart from any window: the tool's main flow and its
// dialog ask them and show the refusal they give.
#pragma once

#include <QCoreApplication>
#include <QString>

#include "RunningProcesses.h"

// Each check gives the refusal to show, or an empty text when the move may go on. The folder and
// process refusals are the dialog's texts and are translated in its context; the others in the
// tool's.
class MoveChecks {
    Q_DECLARE_TR_FUNCTIONS(BrowseDataRootDialog)

public:
    // A second running copy of the tool.
    static QString secondInstanceRefusal(const ProcessCheck& check = getRunningProcesses);
    // The settings folder the settings store names: it must exist.
    static QString settingsFolderRefusal(const QString& storedFolder);
    // The data root that settings folder lies in.
    static QString dataRootOf(const QString& storedFolder);
    // The data root itself: not "/", and its settings file present, readable and holding the
    // data-root preference.
    static QString oldRootRefusal(const QString& oldRoot);
    // The folder typed as the new data root: absolute, an existing folder, apart from the current
    // root and without visible subfolders.
    static QString newRootRefusal(const QString& folder, const QString& oldRoot);
    // The data root's documents with the new root chosen: its settings file must take it, and so
    // must its job tickets and flows; found before anything is copied.
    static QString documentsRefusal(const QString& oldRoot, const QString& newRoot);
    // Processes of the product that run, or a process check that fails.
    static QString productProcessRefusal(const ProcessCheck& check = getRunningProcesses);
};
