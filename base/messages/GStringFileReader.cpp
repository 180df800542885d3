// Implements the string-table file parser: headers, entries, comments and conditional blocks.
// A word that is neither an entry, a comment nor a conditional ends the current table.

#include "GStringFileReader.h"

#include <cstring>

#include "base/text/GASCIIEncoding.h"
#include "base/streams/GBin2TextStream.h"
#include "base/streams/GBufferedInStreamDecorator.h"
#include "GEncodingByName.h"
#include "base/streams/GFileInStream.h"
#include "base/platform/GPlatformAnswers.h"
#include "GStringTables.h"

namespace {

constexpr int32_t kReadBufferSize = 0x80000;

struct NamedCode {
    const char* name;
    const char* code;
};

const NamedCode kLanguageNames[] = {
    {"English", "enUS"}, {"French", "frFR"}, {"German", "deDE"}, {"Spanish", "esES"}, {"\"Neutral\"", "Neutral"},
};

struct PlatformSymbol {
    int32_t osKind;
    const char* symbol;
};

const PlatformSymbol kPlatformSymbols[] = {{0, "QK_OS_MACOSX"}, {1, "QK_OS_LINUX"}, {2, "WIN"}};

// Tokens are matched as ASCII bytes: a character outside ASCII becomes "@", which no keyword holds.
GBuffer AsciiOf(const GString& token)
{
    return token.ToBuffer(GASCIIEncoding::GetInstance());
}

bool Equals(const GBuffer& bytes, const char* word)
{
    const size_t length = std::strlen(word);
    return size_t(bytes.GetLength()) == length && std::memcmp(bytes.GetBytes(), word, length) == 0;
}

bool StartsWith(const GBuffer& bytes, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return size_t(bytes.GetLength()) >= length && std::memcmp(bytes.GetBytes(), prefix, length) == 0;
}

bool IsKeyword(const GString& token, const char* word)
{
    return Equals(AsciiOf(token), word);
}

void DiscardRestOfLine(GBin2TextStream& in)
{
    GString rest;
    in.ReadLine(rest);
}

// The number of the token's bytes (in the stream's encoding) after its first "*/"; -1 when it has none.
int32_t BytesAfterCommentEnd(const GString& token)
{
    GEncoding* encoding = token.GetEncoding();
    if (encoding == nullptr)
        return -1;
    const GBuffer end = GString("*/").ToBuffer(encoding);
    const GBuffer& bytes = token.GetBuffer();
    const int32_t at = bytes.Find(end, 0, end.GetLength() == 4);
    return at < 0 ? -1 : bytes.GetLength() - at - end.GetLength();
}

}  // namespace

// ---- GStringFileReaderBase ----

GStringFileReaderBase::GStringFileReaderBase(const GPathName& file) : file_(file)
{
}

GStringFileReaderBase::~GStringFileReaderBase() = default;

void GStringFileReaderBase::Read()
{
    BeginFile();
    DefinePlatformSymbols();
    GFileInStream file(file_);
    GBufferedInStreamDecorator buffered(&file, kReadBufferSize);
    GBin2TextStream text(&buffered, nullptr);
    Parse(text);
    EndFile();
}

void GStringFileReaderBase::DefineSymbol(const GString& symbol)
{
    if (!IsDefined(symbol))
        symbols_.Append(symbol);
}

void GStringFileReaderBase::DefinePlatformSymbols()
{
    const int32_t kind = GGetOSKind();
    for (const PlatformSymbol& entry : kPlatformSymbols) {
        if (entry.osKind == kind)
            DefineSymbol(GString(entry.symbol));
    }
}

void GStringFileReaderBase::NormalizeLanguage(GString& language)
{
    const GBuffer ascii = AsciiOf(language);
    for (const NamedCode& entry : kLanguageNames) {
        if (Equals(ascii, entry.name)) {
            language = GString(entry.code);
            return;
        }
    }
}

bool GStringFileReaderBase::HandleSpecialLine(const GString& token, GBin2TextStream& in)
{
    const GBuffer ascii = AsciiOf(token);
    if (ascii.GetLength() < 2)
        return false;
    if (ascii.GetBytes()[0] == '#')
        return HandleConditional(token, in) || HandleDirective(token, in);
    if (StartsWith(ascii, "//")) {
        DiscardRestOfLine(in);
        return true;
    }
    if (StartsWith(ascii, "/*"))
        return SkipComment(in);
    return false;
}

bool GStringFileReaderBase::HandleDirective(const GString&, GBin2TextStream&)
{
    return false;
}

bool GStringFileReaderBase::HandleConditional(const GString& token, GBin2TextStream& in)
{
    const GBuffer ascii = AsciiOf(token);
    if (Equals(ascii, "#endif")) {
        DiscardRestOfLine(in);
        return true;
    }
    const bool ifdef = Equals(ascii, "#ifdef");
    if (!ifdef && !Equals(ascii, "#ifndef"))
        return false;
    GString symbol;
    in.ReadToken(symbol);
    if (IsDefined(symbol) == ifdef)
        DiscardRestOfLine(in);
    else
        SkipConditionalBlock(in);
    return true;
}

void GStringFileReaderBase::Parse(GBin2TextStream& in)
{
    while (FindHeader(in)) {
        ReadHeader(in);
        ReadTable(in);
    }
}

// Everything before a header is passed over unexamined.
bool GStringFileReaderBase::FindHeader(GBin2TextStream& in)
{
    GString token;
    while (in.ReadToken(token)) {
        if (IsKeyword(token, "StringTable"))
            return true;
    }
    return false;
}

void GStringFileReaderBase::ReadHeader(GBin2TextStream& in)
{
    GString language;
    GString encodingName;
    in.ReadToken(language);
    in.ReadToken(encodingName);
    NormalizeLanguage(language);
    language_ = language;
    // Without a known name the stream detects again: a byte-order mark here, else the system encoding.
    in.SetEncoding(GEncodingByName(AsciiOf(encodingName)));
    DiscardRestOfLine(in);
    BeginTable();
    counter_ = 0;
}

// Entries until a word that is neither "String" nor a comment or conditional; that word is dropped.
void GStringFileReaderBase::ReadTable(GBin2TextStream& in)
{
    GString token;
    while (in.ReadToken(token)) {
        if (IsKeyword(token, "String"))
            ReadEntry(in);
        else if (!HandleSpecialLine(token, in))
            return;
    }
}

void GStringFileReaderBase::ReadEntry(GBin2TextStream& in)
{
    GString number;
    if (!in.ReadToken(number))
        return;
    // ToInt is atoi with the result held within 32 bits; "Next," counts on, wrapping like the registry.
    counter_ = IsKeyword(number, "Next,") ? int32_t(uint32_t(counter_) + 1) : number.ToInt();
    GString text;
    GString part;
    in.SkipWhitespace(false);
    for (;;) {
        const bool closed = in.ReadQuotedString(part);
        text.Append(part);
        if (!closed)
            break;
        DiscardRestOfLine(in);
        in.SkipWhitespace(false);
    }
    AddString(counter_, text);
}

// The opening token is not searched; the characters after "*/" are read again as the next token.
bool GStringFileReaderBase::SkipComment(GBin2TextStream& in)
{
    GString token;
    while (in.ReadToken(token)) {
        const int32_t after = BytesAfterCommentEnd(token);
        if (after >= 0) {
            in.PushBack(after);
            return true;
        }
    }
    return false;
}

// Only the first token of each line counts; an unclosed block runs to the end of the file.
void GStringFileReaderBase::SkipConditionalBlock(GBin2TextStream& in)
{
    int32_t depth = 1;
    GString token;
    while (depth > 0 && in.ReadToken(token)) {
        DiscardRestOfLine(in);
        const GBuffer ascii = AsciiOf(token);
        if (Equals(ascii, "#ifdef") || Equals(ascii, "#ifndef"))
            ++depth;
        else if (Equals(ascii, "#endif"))
            --depth;
    }
}

bool GStringFileReaderBase::IsDefined(const GString& symbol) const
{
    return symbols_.Find(symbol) >= 0;
}

// ---- GStringFileReader ----

GStringFileReader::GStringFileReader(const GPathName& file) : GStringFileReaderBase(file)
{
}

void GStringFileReader::BeginTable()
{
    table_ = GGetOrCreateStringTable(GetLanguage());
}

void GStringFileReader::AddString(int32_t id, const GString& text)
{
    if (table_ != nullptr)
        table_->Set(id, text);
}
