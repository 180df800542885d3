// Declares the check that a document about to be saved after a path move no longer names the old
// root in any way a reader may read it.
#pragma once

#include <QByteArray>
#include <QString>

namespace ZvCore {

enum class OldRootReading {
    None,        // no value can read as the root or a path below it
    Found,       // a value can
    Unreadable,  // the bytes are no document a reader takes
};

// Whether a value of the document can read as `root` or a path below it: an attribute value (one the
// document type gives as a default included, namespace declarations not) or an element's character
// data, read as one across comments and processing instructions. A reference no reader here can
// resolve may stand for nothing or, after the root, for the rest of a path below it; in an attribute
// value only a document type with a part kept elsewhere leaves one. With `element` (counted in
// document order from 0), only the values of that element and of everything inside it count. The
// system identifiers of the document type and of its declarations, as paths or file URLs, count
// whichever element does.
OldRootReading findOldRootReading(const QByteArray& bytes, const QString& root, int element = -1);

// A quick look at a document's text, decoded as its bytes are: false only where no value of it can
// read as `root` or a path below it, because it holds no reference, no document type, and not the
// root's characters once comments, processing instructions and section marks are taken out.
bool mayReadAsRoot(QStringView text, const QString& root);

}  // namespace ZvCore
