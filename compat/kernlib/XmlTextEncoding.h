// Declares the byte form of an XML document kept as its own text: UTF-8 or UTF-16 in either byte
// order, each with or without a byte-order mark, or a declared single-byte encoding.
#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

namespace ZvCore {

// Turns a document's bytes into its text and back, so that text that was not changed comes back
// byte for byte.
class XmlTextEncoding {
public:
    // The document's text; false when its bytes are in no form kept here or do not come back
    // exactly from the text (malformed sequences, a mark that disagrees with the declaration).
    bool decode(const QByteArray& bytes, QString& text);
    // The text in the same form, byte-order mark included. `text` holds only characters the form
    // holds (see holds); a single-byte form checks this and gives an empty array otherwise.
    QByteArray encode(const QString& text) const;
    // Whether the form can hold the code point as itself (else it needs a character reference).
    bool holds(char32_t codePoint) const;
    // Whether it holds every character (UTF-8 and UTF-16 do).
    bool holdsEveryCharacter() const { return form_ != Form::SingleByte; }
    // The encoding's name ("UTF-8", "UTF-16LE", "UTF-16BE" or the single-byte codec's).
    QString name() const;
    // The encoding named by the declaration at the start of `text`; empty when none is declared.
    static QString declaredEncoding(QStringView text);
    // The first character of `text` beyond U+FFFF that the encoding named `name` (empty: UTF-8)
    // cannot encode; false when there is none. A document in such an encoding holds that character
    // only as a reference, which Qt's tree writer cannot write and its tree reader cannot read.
    static bool findUnencodableAstral(const QString& name, QStringView text, char32_t* found);
    // Whether `text` holds a character beyond U+FFFF, which only some encodings hold.
    static bool hasAstral(QStringView text);
    // Whether a document that begins with `head` (its first kilobyte is enough) may fail to take
    // `text` in a rewrite: its encoding is neither UTF-8 nor UTF-16 and cannot encode a character
    // of `text` beyond U+FFFF. Documents in any other form take every character XML allows.
    static bool mayNotHold(const QByteArray& head, QStringView text);

private:
    enum class Form { Utf8, Utf16LittleEndian, Utf16BigEndian, SingleByte };

    bool decodeUtf16(const QByteArray& bytes, int skip, QString& text) const;
    bool decodeSingleByte(const QByteArray& bytes, const QString& declared, QString& text);

    Form form_ = Form::Utf8;
    bool mark_ = false;
    QTextCodec* codec_ = nullptr;
};

}  // namespace ZvCore
