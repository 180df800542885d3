// Implements the text reader: encoding detection from a byte-order mark, and scans for tokens,
// lines and quoted strings. Scans read in small chunks and push back what they did not use, and a
// very long text comes back in pieces, so one call never has to hold a whole file.

#include "GBin2TextStream.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "GBufferedInStream.h"
#include "GByteHelpers.h"
#include "GPlatformAnswers.h"
#include "GPlatformEncoding.h"
#include "GString.h"
#include "GUTF8Encoding.h"
#include "GUnicodeEncoding.h"

namespace {

// Characters per chunk; every scan reads one chunk and pushes back what it did not use.
constexpr int32_t kSkipChunkChars = 20;
constexpr int32_t kUntilChunkChars = 256;
constexpr int32_t kQuotedChunkChars = 256;

// A text longer than this is returned in pieces (a quoted string that long is reported as a failed
// read), so that no result outgrows a GBuffer and a file without line ends cannot use up memory
// in a single call.
constexpr int32_t kMaxTextBytes = 16 << 20;

constexpr uint16_t kTab = 9;
constexpr uint16_t kLF = 10;
constexpr uint16_t kCR = 13;
constexpr uint16_t kQuote = 0x22;
constexpr uint16_t kApostrophe = 0x27;
constexpr uint16_t kBackslash = 0x5C;
constexpr uint16_t kLetterN = 0x6E;
constexpr uint16_t kLetterT = 0x74;

// Backslash escapes of quoted strings with a fixed result; "\n" follows the line-end mode.
struct Escape {
    uint16_t letter;
    uint16_t character;
};
constexpr Escape kEscapes[] = {
    {kQuote, kQuote}, {kApostrophe, kApostrophe}, {kBackslash, kBackslash}, {kLetterT, kTab}};

struct ByteOrderMark {
    uint8_t bytes[3];
    int32_t length;
    int32_t byteOrder;  // of the UTF-16 units that follow (GGetByteOrder's codes); -1 for UTF-8
};
constexpr ByteOrderMark kLittleEndianMark = {{0xFF, 0xFE, 0}, 2, 0};
constexpr ByteOrderMark kBigEndianMark = {{0xFE, 0xFF, 0}, 2, 1};
constexpr ByteOrderMark kUTF8Mark = {{0xEF, 0xBB, 0xBF}, 3, -1};

// Reads `length` bytes. When they are one of `marks` they stay consumed; otherwise they are
// pushed back.
const ByteOrderMark* ConsumeMark(GBufferedInStream& in, GBuffer& scratch, int32_t length,
                                 std::initializer_list<const ByteOrderMark*> marks)
{
    if (in.Read(scratch, length) <= 0)
        return nullptr;
    for (const ByteOrderMark* mark : marks) {
        if (scratch.GetLength() == mark->length && std::memcmp(scratch.GetBytes(), mark->bytes, size_t(mark->length)) == 0)
            return mark;
    }
    in.PushBack(scratch.GetLength());
    return nullptr;
}

bool NeedsSwap(const ByteOrderMark& mark)
{
    return mark.byteOrder != GGetByteOrder();
}

// Bytes per character: how long "A" is in the encoding (2 for UTF-16, 1 for the others).
int32_t CharacterWidthOf(GEncoding* encoding)
{
    GBuffer letter;
    GString("A").ConvertTo(letter, encoding);
    return letter.GetLength() == 2 ? 2 : 1;
}

template <typename Unit>
Unit UnitAt(const GBuffer& bytes, int32_t index)
{
    Unit unit;
    std::memcpy(&unit, bytes.GetBytes() + sizeof(Unit) * size_t(index), sizeof(Unit));
    return unit;
}

// Returns the index of the first whole character of `chunk` that is in `set` (when inSet is true)
// or not in it (when inSet is false); -1 when there is none.
// The sets hold a handful of characters, so a plain comparison beats building a table per scan.
template <typename Unit>
int32_t FindMembership(const GBuffer& chunk, const GBuffer& set, bool inSet)
{
    const int32_t count = chunk.GetLength() / int32_t(sizeof(Unit));
    const int32_t members = set.GetLength() / int32_t(sizeof(Unit));
    for (int32_t i = 0; i < count; ++i) {
        const Unit character = UnitAt<Unit>(chunk, i);
        bool found = false;
        for (int32_t j = 0; j < members && !found; ++j)
            found = UnitAt<Unit>(set, j) == character;
        if (found == inSet)
            return i;
    }
    return -1;
}

// The same for single bytes that are in the set: one memchr per member, each search limited to the
// bytes before the earliest hit found so far.
int32_t FindFirstMemberByte(const GBuffer& chunk, const GBuffer& set)
{
    int32_t first = -1;
    size_t limit = size_t(chunk.GetLength());
    for (int32_t j = 0; j < set.GetLength(); ++j) {
        if (const void* hit = std::memchr(chunk.GetBytes(), uint8_t(set.GetBytes()[j]), limit)) {
            first = int32_t(static_cast<const char*>(hit) - chunk.GetBytes());
            limit = size_t(first);
        }
    }
    return first;
}

}  // namespace

GBin2TextStream::GBin2TextStream(GBufferedInStream* inner, GEncoding* encoding) : inner_(inner)
{
    InitEncoding(encoding);
}

GBin2TextStream::~GBin2TextStream() = default;

GInStream* GBin2TextStream::Clone()
{
    return nullptr;
}

int32_t GBin2TextStream::Read(GBuffer& out, int32_t n)
{
    return inner_->Read(out, n);
}

void GBin2TextStream::Reset()
{
}

int32_t GBin2TextStream::PushBack(int32_t n)
{
    return inner_->PushBack(n);
}

int32_t GBin2TextStream::Mark()
{
    return inner_->Mark();
}

int32_t GBin2TextStream::ResetToMark()
{
    return inner_->ResetToMark();
}

void GBin2TextStream::SetEncoding(GEncoding* encoding)
{
    if (encoding != encoding_)
        InitEncoding(encoding);
}

void GBin2TextStream::InitEncoding(GEncoding* encoding)
{
    if (encoding != nullptr) {
        encoding_ = encoding;
        width_ = CharacterWidthOf(encoding);
        wide_ = width_ == 2;
        swap_ = false;
        SkipMarkOfGivenEncoding();
    } else {
        DetectEncoding();
    }
    BuildCharacterSets();
}

// A mark of the given encoding is skipped; any other leading bytes are text.
void GBin2TextStream::SkipMarkOfGivenEncoding()
{
    if (wide_) {
        if (const ByteOrderMark* mark = ConsumeMark(*inner_, chunk_, 2, {&kLittleEndianMark, &kBigEndianMark}))
            swap_ = NeedsSwap(*mark);
    } else if (encoding_ == GUTF8Encoding::GetInstance()) {
        ConsumeMark(*inner_, chunk_, 3, {&kUTF8Mark});
    }
}

void GBin2TextStream::DetectEncoding()
{
    encoding_ = GPlatformEncoding::GetSystemEncoding();
    width_ = 1;
    wide_ = false;
    swap_ = false;
    if (const ByteOrderMark* mark = ConsumeMark(*inner_, chunk_, 2, {&kLittleEndianMark, &kBigEndianMark})) {
        encoding_ = GUnicodeEncoding::GetInstance();
        width_ = 2;
        wide_ = true;
        swap_ = NeedsSwap(*mark);
    } else if (ConsumeMark(*inner_, chunk_, 3, {&kUTF8Mark}) != nullptr) {
        encoding_ = GUTF8Encoding::GetInstance();
    }
}

void GBin2TextStream::BuildCharacterSets()
{
    static const struct {
        const char* ascii;
        GBuffer GBin2TextStream::*set;
    } kSets[] = {
        {" \t\n\r", &GBin2TextStream::whitespace_}, {" \t", &GBin2TextStream::blanks_},
        {"\n\r", &GBin2TextStream::lineEnds_},      {"\"", &GBin2TextStream::quote_},
        {"\r", &GBin2TextStream::cr_},              {"\n", &GBin2TextStream::lf_},
    };
    for (const auto& entry : kSets)
        GString(entry.ascii).ConvertTo(this->*entry.set, encoding_);
}

// Reads up to `bytes` bytes into the chunk, swapped to host order; returns the count, 0 for none.
// With UTF-16, a trailing odd byte is never scanned, but it is part of the returned count, so
// pushing back that count returns it to the stream as well.
int32_t GBin2TextStream::ReadChunk(int32_t bytes)
{
    const int32_t count = inner_->Read(chunk_, bytes);
    const int32_t got = std::min(count, chunk_.GetLength());
    if (got <= 0)
        return 0;
    chunk_.SetLength(got);
    if (swap_)
        GSwapUTF16Units(chunk_);
    return got;
}

int32_t GBin2TextStream::FindInChunk(const GBuffer& set, bool inSet) const
{
    if (wide_)
        return FindMembership<uint16_t>(chunk_, set, inSet);
    return inSet ? FindFirstMemberByte(chunk_, set) : FindMembership<uint8_t>(chunk_, set, inSet);
}

bool GBin2TextStream::ChunkStartsWith(const GBuffer& character) const
{
    return chunk_.GetLength() >= width_ && character.GetLength() == width_ &&
           std::memcmp(chunk_.GetBytes(), character.GetBytes(), size_t(width_)) == 0;
}

uint16_t GBin2TextStream::CharacterAt(int32_t index) const
{
    return wide_ ? UnitAt<uint16_t>(chunk_, index) : UnitAt<uint8_t>(chunk_, index);
}

void GBin2TextStream::AppendCharacter(uint16_t character)
{
    if (wide_)
        text_.AppendUTF16(character);
    else
        text_.Append(char(character));
}

void GBin2TextStream::AppendEscaped(uint16_t letter)
{
    for (const Escape& escape : kEscapes) {
        if (escape.letter == letter) {
            AppendCharacter(escape.character);
            return;
        }
    }
    if (letter == kLetterN) {
        if (GLineEndEmitsCR())
            AppendCharacter(kCR);
        if (GLineEndEmitsLF())
            AppendCharacter(kLF);
        return;
    }
    AppendCharacter(kBackslash);
    AppendCharacter(letter);
}

void GBin2TextStream::SetText(const GBuffer& bytes, GString& out) const
{
    if (GIsDecodable(bytes, encoding_))
        out.Set(bytes, encoding_, true);
    else
        out.Clear();
}

int32_t GBin2TextStream::SkipWhitespace(bool includeLineEnds)
{
    const GBuffer& set = includeLineEnds ? whitespace_ : blanks_;
    int64_t skipped = 0;
    for (;;) {
        const int32_t got = ReadChunk(kSkipChunkChars * width_);
        if (got == 0)
            break;
        const int32_t index = FindInChunk(set, false);
        if (index >= 0) {
            inner_->PushBack(got - index * width_);
            skipped += index;
            break;
        }
        skipped += got / width_;
    }
    return int32_t(std::min<int64_t>(skipped, std::numeric_limits<int32_t>::max()));
}

bool GBin2TextStream::ReadUntil(const GBuffer& set, GString& out)
{
    text_.SetLength(0);
    bool readAnything = false;
    while (text_.GetLength() < kMaxTextBytes) {
        const int32_t got = ReadChunk(kUntilChunkChars * width_);
        if (got == 0)
            break;
        readAnything = true;
        const int32_t index = FindInChunk(set, true);
        if (index >= 0) {
            inner_->PushBack(got - index * width_);
            text_.Append(chunk_.GetBytes(), index * width_);
            break;
        }
        text_.Append(chunk_.GetBytes(), got - got % width_);
    }
    SetText(text_, out);
    return readAnything;
}

bool GBin2TextStream::ReadToken(GString& out)
{
    SkipWhitespace(true);
    return ReadUntil(whitespace_, out);
}

bool GBin2TextStream::ReadLine(GString& out)
{
    const bool readAnything = ReadUntil(lineEnds_, out);
    int32_t got = ReadChunk(width_);
    if (got < width_)
        return readAnything;  // at the end, or only half a character was left (it stays consumed)
    if (ChunkStartsWith(cr_)) {
        got = ReadChunk(width_);
        if (got > 0 && !(got == width_ && ChunkStartsWith(lf_)))
            inner_->PushBack(got);
        return true;
    }
    // The next character is not CR. When it is no line end either, the line was longer than one
    // text may be: the character is pushed back and the rest of the line comes with the next call.
    // A line-end character is always consumed, however the encoding spells the set, so every call
    // makes progress.
    if (FindInChunk(lineEnds_, true) != 0)
        inner_->PushBack(got);
    return readAnything;
}

bool GBin2TextStream::ReadQuotedString(GString& out)
{
    out.Clear();
    int32_t got = ReadChunk(width_);
    if (got < width_)
        return false;  // at the end, or only half a character was left (it stays consumed)
    if (!ChunkStartsWith(quote_)) {
        inner_->PushBack(got);
        return false;
    }
    text_.SetLength(0);
    bool escaping = false;
    bool closed = false;
    while (!closed && text_.GetLength() < kMaxTextBytes) {
        got = ReadChunk(kQuotedChunkChars * width_);
        if (got == 0)
            break;
        const int32_t count = got / width_;
        for (int32_t i = 0; i < count && !closed; ++i) {
            const uint16_t character = CharacterAt(i);
            if (escaping) {
                AppendEscaped(character);
                escaping = false;
            } else if (character == kQuote) {
                inner_->PushBack(got - (i + 1) * width_);
                closed = true;
            } else if (character == kBackslash) {
                escaping = true;
            } else {
                AppendCharacter(character);
            }
        }
    }
    if (escaping)
        AppendCharacter(kBackslash);
    out.Set(text_, encoding_, true);
    return closed;
}

int32_t GBin2TextStream::ReadCharacters(int32_t count, GString& out)
{
    const int32_t bytes = int32_t(std::min<int64_t>(int64_t(count) * width_, std::numeric_limits<int32_t>::max()));
    const int32_t got = ReadChunk(bytes);
    if (got == 0)
        return -1;
    chunk_.SetLength(got - got % width_);
    out.Set(chunk_, encoding_, true);
    return got / width_;
}
