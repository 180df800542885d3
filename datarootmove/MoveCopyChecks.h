// Declares the checks before a move that the copy asks for: a new root it can fill without
// another user swapping what it makes, and an old root whose folders it can name.
#pragma once

#include <QCoreApplication>
#include <QString>

class MoveCopyChecks {
    Q_DECLARE_TR_FUNCTIONS(BrowseDataRootDialog)

public:
    // A new root that every user may write without the sticky bit, or that lies below such a folder
    // (as given or where its links lead): anybody could swap or rename what the move puts there, or
    // the new root itself, then and later. Empty when the folder is fit.
    static QString newRootAccessRefusal(const QString& folder);
    // A folder of the old root that the copy would take whose name is no UTF-8 text: the move could
    // not name it. Translated in the tool's context; empty when there is none.
    static QString oldRootNamesRefusal(const QString& oldRoot);
};
