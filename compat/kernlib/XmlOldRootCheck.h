// Declares the check that a document about to be saved after a path move no longer names the old
// root in any way a reader may read it, and the reading of local file URLs it shares with the move.
#pragma once

#include <QByteArray>
#include <QString>

namespace ZvCore {

enum class OldRootReading {
    None,        // no value can read as the root or a path below it
    Found,       // a value can
    Unreadable,  // the bytes are no document a reader takes
};

// Where a reading of the old root was found: what a move can tell the user it cannot rewrite.
enum class OldRootPlace {
    None,
    Value,                  // a value, as a path or a local file URL (a system identifier counts as one)
    Spelling,               // a value spelled with "//", "/./" or "/../" that reads as the root
    SplitAcrossElements,    // the text of an element, split across the elements inside it
    StylesheetInstruction,  // a stylesheet processing instruction's data
    EntityText,             // the text an internal entity stands for, as a reader expands it
    UnjudgedDeclarations,   // declarations after a reference to a parameter entity no reader here loads
};

// Whether a value of the document can read as `root` or a path below it, read whole as the system
// resolves a path ("//", "." and ".." read; a ".." that leads out of the root leads out of it), as a
// plain path, a local file URL (percent-encoding decoded) or, under an xml:base naming a local file,
// a relative reference joined to it, with white space around it or not: an attribute value (one the document type gives as a
// default included, namespace declarations not), an element's character data read as one across
// comments and processing instructions, an element's whole text across the elements inside it, and
// the data of a stylesheet instruction. A reference no reader here can resolve may stand for nothing
// (also between two "/") or, after the root, for the rest of a path below it; in an attribute value only a document type
// with a part kept elsewhere leaves one. With `element` (counted in document order from 0), only the
// values of that element and of everything inside it count. The document type counts whichever
// element does: the system identifiers of it and of its declarations, the text of its internal
// entities as a reader expands them, and declarations a reader may or may not take. `place` receives
// where a reading was found.
OldRootReading findOldRootReading(const QByteArray& bytes, const QString& root, int element = -1,
                                  OldRootPlace* place = nullptr);

// A quick look at a document's text, decoded as its bytes are, reading its values as the check does:
// false only where no value of it can read as `root` or a path below it, because it holds no
// reference, no document type, no xml:base, and in its character data read across markup and in its
// attribute values no "file:" (a file URL may percent-encode any character), no "/.." and not the
// root's characters (with "//" and "/./" squeezed).
bool mayReadAsRoot(QStringView text, const QString& root);

// Where the path of a local file URL begins in `value` ("file:" in any case, then the path, its
// first "/" written or encoded, or an empty or "localhost" authority before it); -1 when `value` is
// no such URL.
int localFileUrlPathStart(QStringView value);

}  // namespace ZvCore
