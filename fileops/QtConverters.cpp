// Implements the conversions between Qt text and the base library's texts, bytes and paths. Qt text
// crosses as UTF-8; text coming back has its line ends turned into LF.
#include "QtConverters.h"

#include "base/text/GUTF8Encoding.h"

namespace {

// CR LF and then every remaining CR become LF; the text ends at the first zero byte.
QString fromUtf8WithLineFeeds(GBuffer& bytes)
{
    bytes.ReplaceAll(0, GBuffer("\r\n"), GBuffer("\n"));
    bytes.ReplaceChar(0, '\r', '\n');
    return QString::fromUtf8(bytes.GetCString());
}

}  // namespace

GString toGString(const QString& text, bool keepEncoding)
{
    const QByteArray utf8 = text.toUtf8();
    return GString(utf8.constData(), GUTF8Encoding::GetInstance(), keepEncoding);
}

GPathName toGPathName(const QString& path, bool keepEncoding)
{
    return GPathName(toGString(path, keepEncoding));
}

QString toQString(const GString& text)
{
    GBuffer bytes;
    text.ConvertTo(bytes, GUTF8Encoding::GetInstance());
    return fromUtf8WithLineFeeds(bytes);
}

QString toQString(const GBuffer& utf8)
{
    GBuffer bytes(utf8);
    return fromUtf8WithLineFeeds(bytes);
}

bool convertsWhole(const QString& text)
{
    const int length = text.size();
    for (int i = 0; i < length; ++i) {
        const QChar unit = text.at(i);
        if (unit.isNull())
            return false;
        if (unit.isHighSurrogate() && i + 1 < length && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (unit.isSurrogate())
            return false;
    }
    return true;
}
