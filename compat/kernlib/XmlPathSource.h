#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <vector>

#include "XmlTextEncoding.h"

class QXmlStreamReader;

namespace ZvCore {

class RootedPathMove;

// The first character of `text` that no XML document can hold, as itself or as a reference (C0
// controls but tab, LF and CR; U+FFFE, U+FFFF; lone surrogates); false when there is none.
bool findNonXmlCharacter(QStringView text, char32_t* found);

// An XML document kept as its own text, so that moving its stored paths changes only the bytes of
// the values that move and leaves everything else (layout, comments, quoting, line ends, the
// document type, the encoding and its byte-order mark) exactly as it was.
class XmlPathSource {
public:
    // What a path move did.
    enum class Move {
        Done,        // every value that moves was replaced (possibly none)
        NotInPlace,  // a value that moves is not where or what the scan found: nothing changed
        Unwritable,  // a moved value holds a character no XML document can hold: nothing changed
    };

    // Takes a document in UTF-8 or UTF-16 (with or without a byte-order mark) or in a declared
    // single-byte encoding, read without namespace processing; a reference the reader cannot
    // resolve stays in its value as its markup. False when it is not one this class keeps as text
    // (another encoding, an error): the caller then reads it otherwise.
    // With `elements`, it also notes where each element's content lies, for setElementText.
    bool parse(const QByteArray& bytes, bool elements = false);

    // Moves every attribute value and run of character data (adjacent text and CDATA sections)
    // from `oldRoot` to `newRoot` by rewriteRootedPath; `changed` tells how many moved.
    Move updatePath(const QString& oldRoot, const QString& newRoot, int* changed);

    const QString& text() const { return text_; }
    // The name of the encoding the document is in.
    QString encodingName() const { return encoding_.name(); }
    // The document in its own encoding; empty when a character cannot be encoded (never after
    // a successful move).
    QByteArray bytes() const { return encoding_.encode(text_); }
    // The document element's local name.
    const QString& rootName() const { return rootName_; }
    // The root element's attribute value; `present` tells whether it has the attribute.
    QString rootAttribute(const QString& name, bool* present) const;
    // Sets the root element's attribute, adding it after the others when it is missing; false,
    // with nothing changed, when its value cannot be replaced in place.
    bool setRootAttribute(const QString& name, const QString& value);
    // Makes `text` the value of the element that is `index`-th in document order (counted from 0),
    // as ZvCore::setElementText does, changing only the markup of its runs of character data. False,
    // with nothing changed, when that cannot be done in place or the elements were not noted.
    bool setElementText(int index, const QString& text);

private:
    enum class Kind { Attribute, Text, CData };  // a run takes the kind of its first piece
    // One attribute value or run of character data: where its markup lies in text_, and its text
    // where that is not the markup itself (most values read as their markup).
    struct Value {
        Kind kind;
        int start;
        int end;
        QChar quote;  // an attribute's quote character
        bool plain;   // the value is its markup; `value` is unused
        QString value;
        int element = -1;         // a run's element, when elements are noted
        bool unresolved = false;  // a run holding a reference the reader could not resolve
    };
    struct Element {
        int tagEnd;      // just after the start tag
        int contentEnd;  // where the end tag starts; -1 for an empty-element tag
        QString name;    // as written
    };
    struct RootAttribute {
        QString name;
        size_t value;  // index into values_
    };

    bool scanStartTag(int tagEnd, const QXmlStreamReader& reader);
    void keepEntities(const QXmlStreamReader& reader);
    QStringView valueOf(const Value& value) const;
    // A run that reads as white space only, with no reference nobody resolved.
    bool isBlankRun(const Value& value) const;
    QStringView markupOf(const Value& value) const;
    bool readsAs(QStringView markup, const Value& shape, QStringView value, bool keepUnresolved = false) const;
    // Puts the text (and whether it is its markup) of a value that was replaced.
    static void setValue(Value& value, const QString& text, QStringView markup);
    QString markupFor(const Value& value, const QString& replacement) const;
    bool markupSpan(const Value& value, int from, int to, int* start, int* end) const;
    void shiftValuesFrom(size_t first, int by);

    XmlTextEncoding encoding_;
    QString text_;
    std::vector<Value> values_;
    std::vector<Element> elements_;  // in document order, when noted
    QString rootName_;
    std::vector<RootAttribute> rootAttributes_;
    int rootInsert_ = -1;  // where a new root attribute goes: after the root's last attribute
    // Internal entities of the document type whose replacement is plain text.
    QHash<QString, QString> entities_;
};

}  // namespace ZvCore
