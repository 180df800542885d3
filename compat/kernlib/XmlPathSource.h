#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class QXmlStreamReader;

namespace ZvCore {

// An XML document kept as its own text, so that moving its stored paths changes only the bytes of
// the values that move and leaves everything else (layout, comments, quoting) exactly as it was.
class XmlPathSource {
public:
    // Takes a UTF-8 document. False when it is not one this class keeps as text (another
    // encoding, a byte-order mark, a document type, a prefixed document element, an error): the
    // caller then parses it whole.
    bool parse(const QByteArray& bytes);

    // Moves every attribute value and text from `oldRoot` to `newRoot` by rewriteRootedPath; the
    // number of values changed, or -1, with nothing changed, when a value cannot be replaced in
    // place (the caller then parses the text whole).
    int updatePath(const QString& oldRoot, const QString& newRoot);

    const QString& text() const { return text_; }
    QByteArray bytes() const { return text_.toUtf8(); }
    const QString& rootName() const { return rootName_; }
    // The root element's attribute value; `present` tells whether it has the attribute.
    QString rootAttribute(const QString& name, bool* present) const;
    // Sets the root element's attribute, adding it after the others when it is missing; false,
    // with nothing changed, when its value cannot be replaced in place.
    bool setRootAttribute(const QString& name, const QString& value);

private:
    enum class Kind { Attribute, Text, CData };
    // One attribute value or run of character data: its text and where its markup lies in text_.
    struct Value {
        Kind kind;
        int start;
        int end;
        QChar quote;  // an attribute's quote character
        QString value;
    };
    struct RootAttribute {
        QString name;
        size_t value;  // index into values_
    };

    bool scanStartTag(int tagEnd, const QXmlStreamReader& reader);
    bool replaceable(const Value& value, const QString& replacement) const;
    void shiftValuesFrom(size_t first, int by);

    QString text_;
    std::vector<Value> values_;
    QString rootName_;
    std::vector<RootAttribute> rootAttributes_;
    int rootInsert_ = -1;  // where a new root attribute goes: after the root's last attribute
};

}  // namespace ZvCore
