// Declares XML documents whose stored paths can be moved to a new root, and the helpers that
// rewrite rooted paths in attribute values and texts.

#pragma once

#include <QDomDocument>
#include <QString>

#include "XmlPathSource.h"

namespace ZvCore {

// The value with `oldRoot` replaced by `newRoot` when it equals the old root or begins with it
// followed by "/"; false, and `value` unchanged, otherwise. Trailing "/" of both roots are
// ignored; an empty root or the root "/" itself never matches.
bool rewriteRootedPath(QString& value, const QString& oldRoot, const QString& newRoot);

// Rewrites every attribute value and every text of the tree below `node` with rewriteRootedPath;
// returns the number of values changed.
int rewriteRootedPaths(QDomNode node, const QString& oldRoot, const QString& newRoot);

// A server document kept as XML: read whole, paths moved, written back atomically. A UTF-8
// document is kept as its own text, so that a path move changes only the values that move; the
// parsed tree is made when a caller asks for it.
class XmlPathDocument {
public:
    virtual ~XmlPathDocument() = default;

    // Moves the stored paths under `oldRoot` to `newRoot`; the number of values changed.
    int updatePath(const QString& oldRoot, const QString& newRoot);
    const QDomDocument& document() const;

protected:
    // Reads and parses the file; false when it cannot be read or is not well-formed XML.
    bool load(const QString& path);
    // Writes the document to `path` through the shared file handler; when `overwrite` is false
    // an existing file is left alone and false returned.
    bool store(const QString& path, bool overwrite) const;
    // The tree, from now on the document's only form.
    QDomDocument& mutableDocument();
    QString rootName() const;
    QString rootAttribute(const QString& name, bool* present) const;
    void setRootAttribute(const QString& name, const QString& value);

private:
    XmlPathSource source_;
    bool keptAsText_ = false;  // source_ holds the document; document_ is made from it on demand
    mutable bool treeMade_ = true;
    mutable QDomDocument document_;
};

}  // namespace ZvCore
