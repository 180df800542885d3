// Implements the dictionary block: quoted, escaped keys and values between "#BEGINDICT" and
// "#ENDDICT". A malformed block keeps the entries read before the fault and reports failure.

#include "GDictBlock.h"

#include <cstring>

#include "base/text/GASCIIEncoding.h"
#include "base/streams/GBin2TextStream.h"
#include "base/streams/GText2BinStream.h"
#include "base/text/GTextUtilities.h"
#include "base/text/GUnicodeEncoding.h"

namespace {

constexpr uint16_t kHash = '#';

// The fixed pieces of a block, made once.
struct BlockTexts {
    GString beginMarker;   // "#BEGINDICT"
    GString beginLine;     // "#BEGINDICT" and the line end
    GString quote;         // "\""
    GString separator;     // "\" \""
    GString quoteLineEnd;  // "\"" and the line end
    GString endLine;       // "#ENDDICT" and the line end

    BlockTexts()
    {
        GString lineEnd;
        GLineEnd(lineEnd);
        beginMarker = GString("#BEGINDICT");
        beginLine = beginMarker + lineEnd;
        quote = GString("\"");
        separator = GString("\" \"");
        quoteLineEnd = quote + lineEnd;
        endLine = GString("#ENDDICT") + lineEnd;
    }
};

const BlockTexts& Texts()
{
    static const BlockTexts texts;
    return texts;
}

void MakeKey(const GString& text, GBuffer& key)
{
    text.ConvertTo(key, GASCIIEncoding::GetInstance());
}

void MakeKey(const GString& text, GString& key)
{
    key = text;
}

GString KeyText(const GBuffer& key)
{
    return GString(key, GASCIIEncoding::GetInstance(), true);
}

const GString& KeyText(const GString& key)
{
    return key;
}

// "#ENDDICT" included: a token whose first character, in clean UTF-16, is '#'.
bool StartsWithHash(const GString& token)
{
    GBuffer units;
    if (token.ConvertTo(units, GUnicodeEncoding::GetInstance()) != kConversionOK || units.GetLength() < 2)
        return false;
    uint16_t first;
    std::memcpy(&first, units.GetBytes(), 2);
    return first == kHash;
}

// After the entries: a token beginning with '#' ends the block, its line discarded.
bool ReadBlockEnd(GBin2TextStream& in)
{
    GString token;
    if (!in.ReadToken(token) || !StartsWithHash(token))
        return false;
    GString rest;
    in.ReadLine(rest);
    return true;
}

template <class K>
bool ReadBlock(GHashTable<K, GString>& table, GBin2TextStream& in)
{
    table.Clear();
    GString token;
    if (!in.ReadToken(token) || token != Texts().beginMarker)
        return false;
    in.SkipWhitespace(true);
    for (;;) {
        // An entry starts its line (after blanks) with the quoted key; an empty line ends the list.
        in.SkipWhitespace(false);
        GString keyText;
        if (!in.ReadQuotedString(keyText))
            return ReadBlockEnd(in);
        in.SkipWhitespace(false);
        GString value;
        if (!in.ReadQuotedString(value))
            return false;
        GString rest;
        in.ReadLine(rest);
        K key;
        MakeKey(keyText, key);
        table.Set(key, value);
    }
}

template <class K>
void WriteBlock(const GHashTable<K, GString>& table, GText2BinStream& out)
{
    const BlockTexts& texts = Texts();
    out.Write(texts.beginLine);
    for (const auto& slot : table) {
        GString key(KeyText(slot.key));
        GString value(slot.value);
        GEscapeString(key);
        GEscapeString(value);
        out.Write(texts.quote);
        out.Write(key);
        out.Write(texts.separator);
        out.Write(value);
        out.Write(texts.quoteLineEnd);
    }
    out.Write(texts.endLine);
}

}  // namespace

bool GReadDictBlock(GHashTable<GBuffer, GString>& table, GBin2TextStream& in)
{
    return ReadBlock(table, in);
}

bool GReadDictBlock(GHashTable<GString, GString>& table, GBin2TextStream& in)
{
    return ReadBlock(table, in);
}

void GWriteDictBlock(const GHashTable<GBuffer, GString>& table, GText2BinStream& out)
{
    WriteBlock(table, out);
}

void GWriteDictBlock(const GHashTable<GString, GString>& table, GText2BinStream& out)
{
    WriteBlock(table, out);
}
