// A reader of XML documents for the tests, apart from the library's own: it lists what a reader
// takes from a document, one line per item, so that two documents compare value by value.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

namespace XmlValueReader {

// The items of the document, read from its bytes by Qt's streaming reader (which finds the
// encoding itself): "E name" for an element, "A name=value" for each attribute written in the
// markup (sorted), "a name=value" for one the document type adds, "T text" for each run of
// character data inside the document element (adjacent text and CDATA sections joined),
// "C text" for a comment, "P target data" for a processing instruction, "D text" for the
// document type and "/" for an element's end. A document that does not read gives "error: ...".
QStringList read(const QByteArray& bytes);

// The items with every written attribute value and every run moved from `oldRoot` to `newRoot`.
QStringList moved(const QStringList& items, const QString& oldRoot, const QString& newRoot);

// One line per item, control characters shown as \xNN, for failure messages.
std::string describe(const QStringList& items);

}  // namespace XmlValueReader
