// Implements the shared text helpers; all of them work on UTF-16 units.

#include "GTextUtilities.h"

#include <cstring>

#include "GEncodingInternals.h"
#include "base/platform/GPlatformAnswers.h"
#include "base/core/GTable.h"
#include "GUnicodeEncoding.h"

namespace {

constexpr uint16_t kTab = 9;
constexpr uint16_t kLF = 10;
constexpr uint16_t kCR = 13;
constexpr uint16_t kQuote = '"';
constexpr uint16_t kBackslash = '\\';

// What each escaped unit becomes after its backslash.
struct Escape {
    uint16_t unit;
    uint16_t escaped;
};
constexpr Escape kEscapes[] = {
    {kTab, 't'}, {kLF, 'n'}, {kCR, 'n'}, {kQuote, '"'}, {kBackslash, '\\'},
};

GEncoding* UnicodeEncoding()
{
    return const_cast<GUnicodeEncoding*>(&GUnicodePivot());
}

uint16_t UnitAt(const GBuffer& utf16, int32_t index)
{
    uint16_t unit;
    std::memcpy(&unit, utf16.GetBytes() + 2 * size_t(index), sizeof unit);
    return unit;
}

const Escape* FindEscape(uint16_t unit)
{
    for (const Escape& escape : kEscapes) {
        if (escape.unit == unit)
            return &escape;
    }
    return nullptr;
}

// The units [from, to) of a UTF-16 buffer as a normalised Unicode text.
GString UnicodePart(const GBuffer& utf16, int32_t from, int32_t to)
{
    if (to <= from)
        return GString(GBuffer(), UnicodeEncoding(), true);
    return GString(utf16.GetBytes() + 2 * size_t(from), 2 * (to - from), UnicodeEncoding(), true);
}

void AddPart(GTable<GString>& parts, const GString& part, bool keepEmpty)
{
    if (keepEmpty || !part.IsEmpty())
        parts.Append(part);
}

}  // namespace

void GSplitString(const GString& text, const GString& separator, GTable<GString>& parts, bool keepEmpty)
{
    parts.Clear();
    if (!keepEmpty && text.IsEmpty())
        return;
    const GBuffer units = text.ToBuffer(UnicodeEncoding());
    const GBuffer between = separator.ToBuffer(UnicodeEncoding());
    const int32_t length = units.GetLength() / 2;
    int32_t from = 0;
    // An empty separator would be found at every position without advancing: no split at all.
    if (!between.IsEmpty()) {
        const int32_t step = between.GetLength() / 2;
        for (int32_t at; (at = units.Find(between, from, true)) >= 0; from = at + step)
            AddPart(parts, UnicodePart(units, from, at), keepEmpty);
    }
    AddPart(parts, UnicodePart(units, from, length), keepEmpty);
}

void GJoinStrings(const GTable<GString>& parts, const GString& separator, GString& result)
{
    // Built aside, so that `result` may be one of the parts or the separator.
    GString joined;
    for (int32_t i = 0; i < parts.Count(); ++i) {
        if (i > 0)
            joined.Append(separator);
        joined.Append(parts[i]);
    }
    result = std::move(joined);
}

void GEscapeText(GString& text)
{
    const GBuffer& units = text.GetBuffer();
    const int32_t length = units.GetLength() / 2;
    GBuffer escaped;
    escaped.Reserve(units.GetLength() + units.GetLength() / 4);
    for (int32_t i = 0; i < length; ++i) {
        const uint16_t unit = UnitAt(units, i);
        const Escape* escape = FindEscape(unit);
        if (escape == nullptr) {
            escaped.AppendUTF16(unit);
            continue;
        }
        escaped.AppendUTF16(kBackslash);
        escaped.AppendUTF16(escape->escaped);
        // CR LF and LF CR are one line end.
        const uint16_t partner = unit == kCR ? kLF : (unit == kLF ? kCR : 0);
        if (partner != 0 && i + 1 < length && UnitAt(units, i + 1) == partner)
            ++i;
    }
    text.GetBuffer() = std::move(escaped);
}

void GEscapeString(GString& text)
{
    GString units(text.ToBuffer(UnicodeEncoding()), UnicodeEncoding(), false);
    GEscapeText(units);
    text.Set(units.GetBuffer(), UnicodeEncoding(), true);
}

void GQuoteString(GString& text)
{
    GEscapeString(text);
    GBuffer quoted;
    quoted.Reserve(text.GetBuffer().GetLength() + 4);
    quoted.AppendUTF16(kQuote);
    quoted.Append(text.GetBuffer());
    quoted.AppendUTF16(kQuote);
    text.Set(quoted, UnicodeEncoding(), true);
}

bool GEqualsIgnoreCase(const GString& a, const GString& b)
{
    GString lowerA(a);
    GString lowerB(b);
    lowerA.ToLower();
    lowerB.ToLower();
    return lowerA == lowerB;
}

GBuffer GToBuffer(const GString& text, GEncoding* target)
{
    return text.ToBuffer(target);
}

GBuffer GToUnicodeBuffer(const char* text, GEncoding* encoding)
{
    GString unicode(text, encoding, true);
    unicode.ConvertToUnicode();
    return unicode.GetBuffer();
}

GString& GLineEnd(GString& out)
{
    char lineEnd[3] = {};
    int n = 0;
    if (GLineEndHasCR())
        lineEnd[n++] = '\r';
    if (GLineEndHasLF())
        lineEnd[n++] = '\n';
    out = GString(lineEnd);
    return out;
}
