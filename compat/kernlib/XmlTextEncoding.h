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
    // The encoding named by the declaration at the start of `text`; empty when none is declared.
    static QString declaredEncoding(QStringView text);

private:
    enum class Form { Utf8, Utf16LittleEndian, Utf16BigEndian, SingleByte };

    bool decodeUtf16(const QByteArray& bytes, int skip, QString& text) const;
    bool decodeSingleByte(const QByteArray& bytes, const QString& declared, QString& text);

    Form form_ = Form::Utf8;
    bool mark_ = false;
    QTextCodec* codec_ = nullptr;
};

}  // namespace ZvCore
