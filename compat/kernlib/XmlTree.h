// Declares the tree form of XML documents that are not kept as their own text: read with the
// streaming reader, written compactly, and compared value by value after a write.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>

namespace ZvCore {

// A document read into a tree with everything a reader takes from it: white space, CDATA
// sections, comments, processing instructions, names as written.
struct XmlTree {
    // What of the document the tree cannot hold.
    enum class Lost { Nothing, DocumentType, DeepElements };

    QDomDocument document{QDomDocumentType()};  // an empty document, not a null one
    // Anything but Nothing: the tree does not hold all of the document and must not be written.
    Lost lost = Lost::Nothing;
    bool faithful() const { return lost == Lost::Nothing; }
    // The encoding the document declares; empty when it declares none.
    QString encoding;
};

// Reads `bytes` into `tree`; false when they are not well-formed XML.
bool readXmlTree(const QByteArray& bytes, XmlTree& tree);

// The document in the encoding it declares (UTF-8 when none), indented by `indent`, or without
// added white space when it is -1.
QByteArray writeXmlTree(const QDomDocument& document, int indent = -1);

// Whether both trees hold the same elements, attributes (in any order), runs of character data
// (adjacent text and CDATA sections read as one), comments and processing instructions.
bool sameXmlValues(const QDomDocument& first, const QDomDocument& second);

}  // namespace ZvCore
