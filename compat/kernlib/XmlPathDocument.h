// Declares XML documents whose stored paths can be moved to a new root, and the helpers that
// rewrite rooted paths in attribute values and texts.

#pragma once

#include <QDomDocument>
#include <QString>
#include <QStringList>

#include "XmlOldRootCheck.h"
#include "XmlPathSource.h"
#include "XmlTree.h"

namespace ZvCore {

// The value with `oldRoot` replaced by `newRoot` when it reads as the old root or a path below it
// (see RootedPathMove); false, and `value` unchanged, otherwise. Trailing "/" of both roots are
// ignored; an empty root or the root "/" itself never matches.
bool rewriteRootedPath(QString& value, const QString& oldRoot, const QString& newRoot);

// The same move for many values, its roots prepared once. A value moves when it is the old root or
// begins with it followed by "/", with white space around it or not, or when it is a local file URL
// whose path (percent-encoded bytes decoded as UTF-8) does so or ends at a query or fragment after
// it. Only the old root's characters are replaced, by the new root in the value's own form: a file
// URL takes the new root percent-encoded; everything around it stays as it was.
class RootedPathMove {
public:
    // Where the old root lies in a value, and what takes its place.
    struct Place {
        int at = 0;
        int length = 0;
        QString by;
    };

    RootedPathMove(const QString& oldRoot, const QString& newRoot);
    // As rewriteRootedPath.
    bool apply(QString& value) const;
    // Whether the value lies below the old root, and where the old root lies in it.
    bool find(QStringView value, Place* place) const;
    bool matches(QStringView value) const;
    static QString moved(QStringView value, const Place& place);
    // The roots without trailing "/".
    const QString& oldRoot() const { return from_; }
    const QString& newRoot() const { return to_; }

private:
    QString from_;
    QString to_;
    QByteArray fromBytes_;  // the old root in UTF-8, as a file URL's path is read
    QString toEncoded_;     // the new root as a file URL's path holds it
};

// Rewrites every attribute value and every run of character data (adjacent text and CDATA
// sections, read as one value) of the tree below `node` with rewriteRootedPath; returns the
// number of values changed.
int rewriteRootedPaths(QDomNode node, const QString& oldRoot, const QString& newRoot);

// Makes `text` the element's value: it takes the place of the first run of character data (text,
// CDATA sections and entity references standing together) directly in the element that is not
// white space only, as CDATA when that run began with a CDATA section and `text` holds no carriage
// return; the element's other such runs go, its other children and the white space between them
// stay. Without such a run, every run goes and the text ends the element's content.
void setElementText(QDomElement element, const QString& text);

// The element that is `index`-th in document order below `node` (counted from 0); null when
// there are fewer.
QDomElement elementInDocumentOrder(const QDomNode& node, int index);

// The element's place in document order below its document (counted from 0); -1 for a null one.
int indexInDocumentOrder(const QDomElement& element);

// Why a document does not save.
struct SaveFailure {
    enum class Kind {
        None,
        NotXmlCharacter,     // a new value holds `character`, which no XML document can hold
        EncodingCannotHold,  // the document's encoding (`encoding`) cannot hold `character` of a new value
        DocumentType,        // a change needs the tree form, which cannot keep the document type
        DeepElements,        // a change needs the tree form, which cannot hold elements that deep
        NotReadBack,         // what would be written does not read back as intended
        NotWritten,          // the file could not be written; `error` is the errno
        NamesOldRoot,        // a value of what would be saved could still read as the old root or below it (`place`)
        NotRead,             // the file could not be read; `error` is the errno
    };
    Kind kind = Kind::None;
    char32_t character = 0;
    QString encoding;
    int error = 0;
    OldRootPlace place = OldRootPlace::None;
};

// A server document kept as XML: read whole, paths moved, written back atomically. A document is
// kept as its own text wherever it can be, so that a path move changes only the values that
// move; otherwise it is kept as a tree, and what the tree writes is read back and compared with
// the intended values before it is written. A document that cannot be written faithfully fails
// to save.
class XmlPathDocument {
public:
    virtual ~XmlPathDocument() = default;

    // Moves the stored paths under `oldRoot` to `newRoot`; the number of values changed, or -1
    // when the document cannot hold them faithfully: it then no longer saves. From then on the
    // document saves only while none of its values can still read as `oldRoot` or a path below it.
    int updatePath(const QString& oldRoot, const QString& newRoot);
    // The document as a tree, to look at: changes to it are not saved.
    const QDomDocument& document() const;
    // Why the document would not save as it now is (its bytes are made to know); None when it would.
    SaveFailure saveProblem() const;
    // Why the last store failed; None after one that succeeded.
    const SaveFailure& lastSaveFailure() const { return lastSave_; }

protected:
    // Reads and parses the file; false when it cannot be read or is not well-formed XML.
    bool load(const QString& path);
    // Parses the document's bytes, noting its elements for setElementText when asked to.
    bool read(const QByteArray& bytes, bool elements = false);
    // Writes the document to `path` through the shared file handler; when `overwrite` is false
    // an existing file is left alone and false returned. False when the document failed.
    bool store(const QString& path, bool overwrite) const;
    // Starts the document afresh as an empty tree and gives it.
    QDomDocument& newDocument();
    QString rootName() const;
    QString rootAttribute(const QString& name, bool* present) const;
    void setRootAttribute(const QString& name, const QString& value);
    // setElementText on the element that is `index`-th in document order, changing only its
    // character data where the document is kept as text; the document must have been read with
    // its elements noted. False when there is no such element or the change cannot be made
    // faithfully (the document then no longer saves).
    bool setElementText(int index, const QString& text);
    // From now on the document saves only while no value of the element that is `index`-th in
    // document order, and of everything inside it, can read as `oldRoot` or a path below it.
    void keepFrom(const QString& oldRoot, int index);
    // What store writes; empty when the document cannot be written faithfully or would still name
    // a root it was moved from, `why` then telling why.
    QByteArray bytesToStore(SaveFailure* why = nullptr) const;
    // The failure `kind` stands for, unless a new value holds a character the document cannot: one
    // no XML document holds, or one beyond U+FFFF its encoding cannot hold where it is kept as a
    // tree (or, `inAnyForm`, also where text keeps it as a reference, which Qt's tree reader does
    // not read back).
    SaveFailure failureOf(SaveFailure::Kind kind, bool inAnyForm = false) const;

private:
    enum class Form {
        Text,    // source_ holds the document
        Tree,    // tree_ holds it
        Failed,  // a change could not be made faithfully: nothing is saved
    };

    bool useTree();
    void changeTree(int changes);
    void fail(SaveFailure::Kind kind);
    QByteArray treeBytes() const;
    QByteArray formBytes() const;
    void movedTo(const QString& newRoot);

    Form form_ = Form::Tree;
    XmlPathSource source_;
    XmlTree tree_;
    QByteArray unchanged_;  // the bytes the tree was read from, written while it has no change
    bool treeChanged_ = true;
    QString newValues_;          // what the changes brought in, to tell why a document fails
    SaveFailure failure_;        // why the form is Failed
    QStringList movedFrom_;      // roots no value saved may still read as
    int movedFromElement_ = -1;  // the element whose values count; -1 for the whole document
    mutable SaveFailure lastSave_;
    mutable bool viewMade_ = false;
    mutable QDomDocument view_;
};

}  // namespace ZvCore
