// Declares what the tool tells about documents that cannot take the new data root: which ones,
// and why each.
#pragma once

#include <QList>
#include <QString>

#include "compat/kernlib/XmlPathDocument.h"

// A ticket or flow that cannot take the new root, named by its path in the old root, and why.
struct UnwrittenDocument {
    QString path;
    ZvCore::SaveFailure why;
};
using UnwrittenDocuments = QList<UnwrittenDocument>;

// Why a document cannot be saved, as the user reads it; empty for none.
QString saveFailureText(const ZvCore::SaveFailure& why);
// How many documents cannot be rewritten, and the first few of them with why each (a file that
// could not be written is the document's copy in the new root).
QString unwrittenDocumentsText(const UnwrittenDocuments& documents);
