// Implements the readers of decoded payload texts: the configuration dictionary and the pair of
// quoted texts, both read from the text's UTF-16 bytes.

#include "GsaaPayloadReaders.h"

#include "base/streams/GBin2TextStream.h"
#include "GMemoryInStream.h"
#include "base/text/GUnicodeEncoding.h"

namespace {

// A text reader over the text's UTF-16 bytes.
class UnicodeTextReader {
public:
    explicit UnicodeTextReader(const GString& text)
        : bytes_(text.ToBuffer(GUnicodeEncoding::GetInstance())),
          memory_(&bytes_),
          reader_(&memory_, GUnicodeEncoding::GetInstance())
    {
    }
    GBin2TextStream* operator->() { return &reader_; }

private:
    GBuffer bytes_;
    GMemoryInStream memory_;
    GBin2TextStream reader_;
};

// Skips blanks and tabs, then reads a quoted string; true only when the string was closed.
bool ReadQuotedAfterBlanks(UnicodeTextReader& reader, GString& out)
{
    reader->SkipWhitespace(false);
    return reader->ReadQuotedString(out);
}

}  // namespace

void ReadAgentDictionary(const GString& text, GHashTable<int32_t, GString>& entries)
{
    entries.Clear();
    UnicodeTextReader reader(text);
    GString word;
    reader->ReadToken(word);
    if (word != GString("#BEGINDICT"))
        return;
    reader->SkipWhitespace(true);
    GString key;
    GString value;
    GString rest;
    // A line that is not an entry ends the block: "#ENDDICT", another word beginning with "#", or
    // a fault. Which one does not matter: the entries read so far stay.
    while (ReadQuotedAfterBlanks(reader, key) && ReadQuotedAfterBlanks(reader, value)) {
        reader->ReadLine(rest);  // the rest of the entry's line is ignored
        entries.Set(key.ToInt(), value);
    }
}

GsaaTextPair ReadAgentTextPair(const GString& text)
{
    UnicodeTextReader reader(text);
    GsaaTextPair pair;
    reader->ReadQuotedString(pair.first);
    GString separator;
    reader->ReadCharacters(1, separator);
    reader->ReadQuotedString(pair.second);
    return pair;
}
