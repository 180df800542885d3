// Implements the path text helpers: exact UTF-16 units in and out of texts and UTF-8, and
// splitting, joining and replacing on those units.

#include "GPathText.h"

#include <cstring>
#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/text/GEncoding.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"

namespace {

std::u16string UnitsOfBuffer(const GBuffer& utf16)
{
    std::u16string units(size_t(utf16.GetLength() / 2), u'\0');
    if (!units.empty())
        std::memcpy(&units[0], utf16.GetBytes(), units.size() * sizeof(char16_t));
    return units;
}

}  // namespace

bool GPathUnitsOf(const GString& text, std::u16string& units)
{
    units.clear();
    GEncoding* encoding = text.GetEncoding();
    if (encoding == nullptr || text.IsEmpty())
        return true;
    if (dynamic_cast<GUnicodeEncoding*>(encoding) != nullptr) {
        units = UnitsOfBuffer(text.GetBuffer());
        return text.GetBuffer().GetLength() % 2 == 0;
    }
    // Decoded by the text's own encoding: unlike a conversion to the Unicode encoding, this does
    // not normalise.
    GBuffer utf16;
    const int result = encoding->ToUnicode(text.GetBuffer(), GUnicodeEncoding::GetInstance(), utf16);
    units = UnitsOfBuffer(utf16);
    return result == kConversionOK;
}

GString GPathTextOf(const std::u16string& units)
{
    if (units.empty())
        return GString();
    return GString(units.data(), int32_t(units.size() * sizeof(char16_t)), GUnicodeEncoding::GetInstance(), false);
}

std::string GPathUTF8Of(const std::u16string& units)
{
    const GBuffer bytes = GPathTextOf(units).ToBuffer(GUTF8Encoding::GetInstance());
    return std::string(bytes.GetBytes(), size_t(bytes.GetLength()));
}

bool GPathTextFromUTF8(const char* bytes, size_t length, GString& text)
{
    GUTF8Encoding* utf8 = GUTF8Encoding::GetInstance();
    if (utf8 == nullptr || length > size_t(INT32_MAX))
        return false;
    const GBuffer in(bytes, int32_t(length));
    GBuffer utf16;
    if (utf8->ToUnicode(in, nullptr, utf16) != kConversionOK)
        return false;
    const std::u16string units = UnitsOfBuffer(utf16);
    if (GPathUTF8Of(units) != std::string(bytes, length))
        return false;
    text = GPathTextOf(units);
    return true;
}

std::vector<std::u16string> GPathSplit(const std::u16string& text, char16_t separator)
{
    std::vector<std::u16string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::u16string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::u16string GPathJoin(const std::vector<std::u16string>& parts, char16_t separator)
{
    std::u16string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += separator;
        text += parts[i];
    }
    return text;
}

bool GPathReplaceAll(std::u16string& text, char16_t from, char16_t to)
{
    bool replaced = false;
    for (char16_t& unit : text) {
        if (unit == from) {
            unit = to;
            replaced = true;
        }
    }
    return replaced;
}
