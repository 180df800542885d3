// Implements the exact decoding and encoding of XML documents: the form comes from the byte-order
// mark, from the first bytes of a UTF-16 document without one, or else from the declaration.
#include "XmlTextEncoding.h"

#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace ZvCore {

namespace {

const char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr int kUtf8MarkSize = 3;
constexpr int kUtf16MarkSize = 2;
// Qt's numbers of the Unicode encodings, which are never taken as single-byte ones.
constexpr int kUnicodeMibs[] = {106, 1013, 1014, 1015, 1017, 1018, 1019};

bool isXmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Whether every byte stands for one character of its own: decoding all 256 bytes, in either
// order, gives 256 characters, so no byte starts a sequence with its neighbour.
bool decodesByteByByte(QTextCodec* codec)
{
    char ascending[256];
    char descending[256];
    for (int i = 0; i < 256; ++i) {
        ascending[i] = char(i);
        descending[i] = char(255 - i);
    }
    return codec->toUnicode(ascending, 256).size() == 256 && codec->toUnicode(descending, 256).size() == 256;
}

bool isUnicode(QTextCodec* codec)
{
    for (const int mib : kUnicodeMibs) {
        if (codec->mibEnum() == mib)
            return true;
    }
    return false;
}

bool isSingleByte(QTextCodec* codec)
{
    if (isUnicode(codec))
        return false;
    static std::mutex mutex;
    static std::map<QTextCodec*, bool> known;
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = known.find(codec);
    if (found != known.end())
        return found->second;
    return known[codec] = decodesByteByByte(codec);
}

bool isAscii(const char* bytes, int size)
{
    unsigned char any = 0;
    for (int i = 0; i < size; ++i)
        any |= static_cast<unsigned char>(bytes[i]);
    return any < 0x80;
}

bool isUtf16Name(const QString& name, bool bigEndian)
{
    return name.isEmpty() || name.compare(QLatin1String("UTF-16"), Qt::CaseInsensitive) == 0 ||
           name.compare(bigEndian ? QLatin1String("UTF-16BE") : QLatin1String("UTF-16LE"), Qt::CaseInsensitive) == 0;
}

// Whether the first bytes show a UTF-16 document: by its byte-order mark (`marked`) or, without
// one, by its first "<".
bool showsUtf16(const QByteArray& bytes, bool* bigEndian, bool* marked)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    if (bytes.size() < 2)
        return false;
    *marked = (b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF);
    if (!*marked && !((b[0] == '<' && b[1] == 0) || (b[0] == 0 && b[1] == '<')))
        return false;
    *bigEndian = b[0] == 0xFE || b[0] == 0;
    return true;
}

// The encoding the declaration after the first `skip` bytes names; empty when none is declared.
QString declaredAfter(const QByteArray& bytes, int skip)
{
    // Only a document that opens with a declaration is searched for its end.
    if (bytes.size() - skip < 5 || std::memcmp(bytes.constData() + skip, "<?xml", 5) != 0)
        return QString();
    const int declarationEnd = bytes.indexOf("?>", skip);
    if (declarationEnd < 0)
        return QString();
    return XmlTextEncoding::declaredEncoding(QString::fromLatin1(bytes.constData() + skip, declarationEnd + 2 - skip));
}

}  // namespace

QString XmlTextEncoding::declaredEncoding(QStringView text)
{
    const QLatin1String opening("<?xml");
    if (!text.startsWith(opening) || text.size() <= opening.size() || !isXmlSpace(text.at(opening.size())))
        return QString();
    const int end = text.indexOf(QLatin1String("?>"));
    const int at = end < 0 ? -1 : text.left(end).indexOf(QLatin1String("encoding"));
    if (at < 0)
        return QString();
    int i = at + 8;
    while (i < end && isXmlSpace(text.at(i)))
        ++i;
    if (i >= end || text.at(i) != QLatin1Char('='))
        return QString();
    ++i;
    while (i < end && isXmlSpace(text.at(i)))
        ++i;
    const QChar quote = i < end ? text.at(i) : QChar();
    const int close = quote == QLatin1Char('"') || quote == QLatin1Char('\'') ? text.indexOf(quote, i + 1) : -1;
    if (close < 0 || close > end)
        return QString();
    return text.mid(i + 1, close - i - 1).toString();
}

QString XmlTextEncoding::name() const
{
    switch (form_) {
    case Form::Utf8:
        break;
    case Form::Utf16LittleEndian:
        return QStringLiteral("UTF-16LE");
    case Form::Utf16BigEndian:
        return QStringLiteral("UTF-16BE");
    case Form::SingleByte:
        return QString::fromLatin1(codec_->name());
    }
    return QStringLiteral("UTF-8");
}

bool XmlTextEncoding::findUnencodableAstral(const QString& name, QStringView text, char32_t* found)
{
    QTextCodec* codec = name.isEmpty() ? nullptr : QTextCodec::codecForName(name.toLatin1());
    if (name.isEmpty() || (codec != nullptr && isUnicode(codec)))
        return false;
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (!text.at(i).isHighSurrogate() || !text.at(i + 1).isLowSurrogate())
            continue;
        // An encoding Qt does not know holds nothing it could be asked to write.
        if (codec == nullptr || !codec->canEncode(text.mid(i, 2).toString())) {
            *found = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            return true;
        }
        ++i;
    }
    return false;
}

bool XmlTextEncoding::hasAstral(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isHighSurrogate(); });
}

bool XmlTextEncoding::mayNotHold(const QByteArray& head, QStringView text)
{
    bool bigEndian = false;
    bool marked = false;
    if (!hasAstral(text) || showsUtf16(head, &bigEndian, &marked))
        return false;
    const QString declared = declaredAfter(head, head.startsWith(kUtf8Mark) ? kUtf8MarkSize : 0);
    // A document in an encoding Qt does not know is read in no form and so never rewritten.
    if (declared.isEmpty() || QTextCodec::codecForName(declared.toLatin1()) == nullptr)
        return false;
    char32_t found = 0;
    return findUnencodableAstral(declared, text, &found);
}

bool XmlTextEncoding::decode(const QByteArray& bytes, QString& text)
{
    form_ = Form::Utf8;
    mark_ = false;
    codec_ = nullptr;
    bool bigEndian = false;
    if (showsUtf16(bytes, &bigEndian, &mark_)) {
        form_ = bigEndian ? Form::Utf16BigEndian : Form::Utf16LittleEndian;
        return decodeUtf16(bytes, mark_ ? kUtf16MarkSize : 0, text);
    }
    const int size = bytes.size();
    mark_ = bytes.startsWith(kUtf8Mark);
    const int skip = mark_ ? kUtf8MarkSize : 0;
    const QString declared = declaredAfter(bytes, skip);
    if (declared.isEmpty() || declared.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0) {
        // ASCII, as most documents are, is its own UTF-8 and comes back unchecked.
        if (isAscii(bytes.constData() + skip, size - skip)) {
            text = QString::fromLatin1(bytes.constData() + skip, size - skip);
            return true;
        }
        text = QString::fromUtf8(bytes.constData() + skip, size - skip);
        // Malformed UTF-8 does not come back byte for byte.
        const QByteArray again = text.toUtf8();
        return again.size() == size - skip &&
               std::memcmp(again.constData(), bytes.constData() + skip, size_t(again.size())) == 0;
    }
    // A UTF-8 mark under another declared encoding is a contradiction the parser must decide on.
    return !mark_ && decodeSingleByte(bytes, declared, text);
}

bool XmlTextEncoding::decodeUtf16(const QByteArray& bytes, int skip, QString& text) const
{
    const int size = bytes.size() - skip;
    if (size % 2 != 0)
        return false;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData()) + skip;
    const bool bigEndian = form_ == Form::Utf16BigEndian;
    text.resize(size / 2);
    QChar* out = text.data();
    for (int i = 0; i < size; i += 2)
        out[i / 2] = bigEndian ? QChar(ushort(b[i] << 8 | b[i + 1])) : QChar(ushort(b[i + 1] << 8 | b[i]));
    return isUtf16Name(declaredEncoding(text), bigEndian);
}

bool XmlTextEncoding::decodeSingleByte(const QByteArray& bytes, const QString& declared, QString& text)
{
    QTextCodec* codec = QTextCodec::codecForName(declared.toLatin1());
    if (codec == nullptr || !isSingleByte(codec))
        return false;
    codec_ = codec;
    form_ = Form::SingleByte;
    text = codec->toUnicode(bytes);
    return text.size() == bytes.size() && codec->fromUnicode(text) == bytes;
}

QByteArray XmlTextEncoding::encode(const QString& text) const
{
    QByteArray out;
    switch (form_) {
    case Form::Utf8:
        out = text.toUtf8();
        if (mark_)
            out.prepend(kUtf8Mark);
        return out;
    case Form::Utf16LittleEndian:
    case Form::Utf16BigEndian: {
        const bool bigEndian = form_ == Form::Utf16BigEndian;
        const int skip = mark_ ? kUtf16MarkSize : 0;
        out.resize(skip + text.size() * 2);
        auto* b = reinterpret_cast<uchar*>(out.data());
        if (mark_) {
            b[0] = bigEndian ? 0xFE : 0xFF;
            b[1] = bigEndian ? 0xFF : 0xFE;
        }
        for (int i = 0; i < text.size(); ++i) {
            const ushort unit = text.at(i).unicode();
            b[skip + 2 * i] = uchar(bigEndian ? unit >> 8 : unit & 0xFF);
            b[skip + 2 * i + 1] = uchar(bigEndian ? unit & 0xFF : unit >> 8);
        }
        return out;
    }
    case Form::SingleByte: {
        QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
        out = codec_->fromUnicode(text.constData(), text.size(), &state);
        return state.invalidChars == 0 ? out : QByteArray();
    }
    }
    return out;
}

bool XmlTextEncoding::holds(char32_t codePoint) const
{
    if (form_ != Form::SingleByte)
        return true;
    const uint code = codePoint;
    return codec_->canEncode(QString::fromUcs4(&code, 1));
}

}  // namespace ZvCore
