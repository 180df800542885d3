// Implements the text reader: encoding detection from a byte-order mark, and scans for tokens,
// lines and quoted strings. Scans read in small chunks and push back what they did not use, and a
// very long text comes back in pieces, so one call never has to hold a whole file.

#include "GBin2TextStream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "GBufferedInStream.h"
#include "base/core/GByteHelpers.h"
#include "base/platform/GPlatformAnswers.h"
#include "base/text/GPlatformEncoding.h"
#include "base/text/GString.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"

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
        if (scratch.GetLength() == mark->length &&
            std::memcmp(scratch.GetBytes(), mark->bytes, size_t(mark->length)) == 0)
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
int32_t FindMembership(const char* bytes, int32_t length, const GBuffer& set, bool inSet)
{
    const int32_t count = length / int32_t(sizeof(Unit));
    const int32_t members = set.GetLength() / int32_t(sizeof(Unit));
    for (int32_t i = 0; i < count; ++i) {
        Unit character;
        std::memcpy(&character, bytes + sizeof(Unit) * size_t(i), sizeof(Unit));
        bool found = false;
        for (int32_t j = 0; j < members && !found; ++j)
            found = UnitAt<Unit>(set, j) == character;
        if (found == inSet)
            return i;
    }
    return -1;
}

bool IsMemberByte(char byte, const GBuffer& set)
{
    for (int32_t j = 0; j < set.GetLength(); ++j) {
        if (set.GetBytes()[j] == byte)
            return true;
    }
    return false;
}

bool IsPrintableByte(char byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

// The first byte of a narrow chunk that is in a set, and whether every byte before it (every
// byte, when none is in the set) is printable ASCII, which every checked encoding decodes cleanly.
struct MemberSearch {
    int32_t index = -1;
    bool printable = true;
};

MemberSearch FindMemberByteOneByOne(const char* bytes, int32_t from, int32_t length, const GBuffer& set, bool printable)
{
    MemberSearch result;
    for (int32_t i = from; i < length; ++i) {
        if (IsMemberByte(bytes[i], set)) {
            result.index = i;
            break;
        }
        printable = printable && IsPrintableByte(bytes[i]);
    }
    result.printable = printable;
    return result;
}

#if defined(__SSE2__)
// Scans whole blocks of sixteen bytes from `at` for the members of a prepared set of two (or, with
// kFourMembers, up to four) bytes. On a hit `at` stays at the block that holds it; otherwise it
// ends at the first byte not scanned.
template <bool kFourMembers>
MemberSearch FindMemberInBlocks(const char* bytes, int32_t length, const GBin2TextStream::ByteSearch& search,
                                int32_t& at, bool printable)
{
    const auto* repeated = reinterpret_cast<const __m128i*>(search.repeated);
    const __m128i first = _mm_load_si128(repeated);
    const __m128i second = _mm_load_si128(repeated + 1);
    const __m128i third = _mm_load_si128(repeated + 2);
    const __m128i fourth = _mm_load_si128(repeated + 3);
    const __m128i beforeSpace = _mm_set1_epi8(0x1F);
    const __m128i delete_ = _mm_set1_epi8(0x7F);
    for (; at + 16 <= length; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(block, first), _mm_cmpeq_epi8(block, second));
        if (kFourMembers)
            hits = _mm_or_si128(hits, _mm_or_si128(_mm_cmpeq_epi8(block, third), _mm_cmpeq_epi8(block, fourth)));
        // Signed comparison: bytes from 0x80 up count as negative and so as not printable.
        const __m128i printables = _mm_and_si128(_mm_cmpgt_epi8(block, beforeSpace), _mm_cmplt_epi8(block, delete_));
        const unsigned others = unsigned(_mm_movemask_epi8(printables)) ^ 0xFFFFu;
        if (const unsigned hitMask = unsigned(_mm_movemask_epi8(hits))) {
            const int32_t hit = __builtin_ctz(hitMask);
            return {at + hit, printable && (others & ((1u << hit) - 1u)) == 0};
        }
        printable = printable && others == 0;
    }
    return {-1, printable};
}
#endif

// A prepared set (see GBin2TextStream::ByteSearch) is compared sixteen bytes at a time: the texts
// between terminators are short, so this beats a memchr per member.
MemberSearch FindMemberByte(const char* bytes, int32_t length, const GBuffer& set,
                            const GBin2TextStream::ByteSearch* search)
{
    // The results travel in registers: a result written field by field and read back whole would stall.
    MemberSearch result;
    int32_t at = 0;
#if defined(__SSE2__)
    if (search != nullptr && search->members > 0) {
        result = search->members > 2 ? FindMemberInBlocks<true>(bytes, length, *search, at, result.printable)
                                     : FindMemberInBlocks<false>(bytes, length, *search, at, result.printable);
        if (result.index >= 0)
            return result;
    }
#else
    (void)search;
#endif
    return FindMemberByteOneByOne(bytes, at, length, set, result.printable);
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
        {" \t\n\r", &GBin2TextStream::whitespace_},
        {" \t", &GBin2TextStream::blanks_},
        {"\n\r", &GBin2TextStream::lineEnds_},
        {"\"", &GBin2TextStream::quote_},
        {"\r", &GBin2TextStream::cr_},
        {"\n", &GBin2TextStream::lf_},
    };
    for (const auto& entry : kSets)
        GString(entry.ascii).ConvertTo(this->*entry.set, encoding_);
    checkDecoding_ = GIsDecodingChecked(encoding_);
    PrepareSearch(lineEnds_, lineEndSearch_);
    PrepareSearch(whitespace_, whitespaceSearch_);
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

// Narrow text is scanned where the buffered stream keeps it. UTF-16 is copied into the chunk, so
// that its units can be swapped and a read never stops between the two bytes of a unit.
int32_t GBin2TextStream::ViewChunk(int32_t characters, const char*& bytes)
{
    if (wide_) {
        const int32_t got = ReadChunk(characters * width_);
        bytes = chunk_.GetBytes();
        return got;
    }
    const int32_t got = inner_->ReadView(bytes, characters, chunk_);
    return got > 0 ? got : 0;
}

int32_t GBin2TextStream::FindIn(const char* bytes, int32_t length, const GBuffer& set, bool inSet) const
{
    if (wide_)
        return FindMembership<uint16_t>(bytes, length, set, inSet);
    return inSet ? FindMemberByte(bytes, length, set, SearchFor(set)).index
                 : FindMembership<uint8_t>(bytes, length, set, inSet);
}

const GBin2TextStream::ByteSearch* GBin2TextStream::SearchFor(const GBuffer& set) const
{
    if (&set == &lineEnds_)
        return &lineEndSearch_;
    return &set == &whitespace_ ? &whitespaceSearch_ : nullptr;
}

// Sets of one to four bytes are prepared; any other set, and every set of UTF-16 text, is not.
void GBin2TextStream::PrepareSearch(const GBuffer& set, ByteSearch& search) const
{
    constexpr int32_t kMaxMembers = int32_t(sizeof(search.repeated) / sizeof(search.repeated[0]));
    const int32_t members = set.GetLength();
    search.members = !wide_ && members >= 1 && members <= kMaxMembers ? members : 0;
    for (int32_t j = 0; j < kMaxMembers && search.members > 0; ++j)
        std::memset(search.repeated[j], set.GetBytes()[j < members ? j : 0], sizeof(search.repeated[j]));
}

bool GBin2TextStream::ChunkStartsWith(const GBuffer& character) const
{
    return StartsWith(chunk_.GetBytes(), chunk_.GetLength(), character);
}

bool GBin2TextStream::StartsWith(const char* bytes, int32_t length, const GBuffer& character) const
{
    if (length < width_ || character.GetLength() != width_)
        return false;
    return width_ == 1 ? bytes[0] == character.GetBytes()[0]
                       : std::memcmp(bytes, character.GetBytes(), size_t(width_)) == 0;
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

void GBin2TextStream::SetText(const char* bytes, int32_t length, GString& out, bool printable) const
{
    if (encoding_ != nullptr && (!checkDecoding_ || printable || GIsCleanText(bytes, length, encoding_)))
        out.Set(bytes, length, encoding_, true);
    else
        out.Clear();
}

int32_t GBin2TextStream::SkipWhitespace(bool includeLineEnds)
{
    const GBuffer& set = includeLineEnds ? whitespace_ : blanks_;
    int64_t skipped = 0;
    for (;;) {
        const char* bytes = nullptr;
        const int32_t got = ViewChunk(kSkipChunkChars, bytes);
        if (got == 0)
            break;
        const int32_t index = FindIn(bytes, got, set, false);
        if (index >= 0) {
            inner_->PushBack(got - index * width_);
            skipped += index;
            break;
        }
        skipped += got / width_;
    }
    return int32_t(std::min<int64_t>(skipped, std::numeric_limits<int32_t>::max()));
}

// Collects chunks into text_ (after what it already holds) until one holds a member of `set`; that
// chunk is left in the scan, nothing of it collected and nothing pushed back yet.
GBin2TextStream::Scan GBin2TextStream::ScanUntil(const GBuffer& set)
{
    Scan scan;
    while (text_.GetLength() < kMaxTextBytes) {
        scan.got = ViewChunk(kUntilChunkChars, scan.bytes);
        if (scan.got == 0)
            break;
        ++scan.chunks;
        if (wide_) {
            scan.index = FindIn(scan.bytes, scan.got, set, true);
        } else {
            const MemberSearch found = FindMemberByte(scan.bytes, scan.got, set, SearchFor(set));
            scan.index = found.index;
            scan.printable = found.printable;
        }
        if (scan.index >= 0)
            break;
        text_.Append(scan.bytes, scan.got - scan.got % width_);
    }
    return scan;
}

// The scanned text: the collected chunks and the part of the last one before its terminator. A text
// that lies within one chunk is taken from the chunk without collecting it.
void GBin2TextStream::SetScannedText(const Scan& scan, GString& out)
{
    if (scan.index >= 0 && text_.IsEmpty()) {
        SetText(scan.bytes, scan.index * width_, out, scan.printable);
        return;
    }
    if (scan.index >= 0)
        text_.Append(scan.bytes, scan.index * width_);
    SetText(text_.GetBytes(), text_.GetLength(), out, false);
}

void GBin2TextStream::ClearText()
{
    if (!text_.IsEmpty())
        text_.SetLength(0);
}

bool GBin2TextStream::ReadUntil(const GBuffer& set, GString& out)
{
    ClearText();
    const Scan scan = ScanUntil(set);
    if (scan.index >= 0)
        inner_->PushBack(scan.got - scan.index * width_);
    SetScannedText(scan, out);
    return scan.chunks > 0;
}

// Narrow text skips the white space in the chunk where the token starts and looks for the token's
// end in the same chunk; the result is that of skipping and then reading up to white space.
bool GBin2TextStream::ReadToken(GString& out)
{
    if (wide_) {
        SkipWhitespace(true);
        return ReadUntil(whitespace_, out);
    }
    ClearText();
    for (;;) {
        const char* bytes = nullptr;
        const int32_t got = ViewChunk(kUntilChunkChars, bytes);
        if (got == 0) {
            SetText(nullptr, 0, out, true);
            return false;
        }
        const int32_t start = FindIn(bytes, got, whitespace_, false);
        if (start < 0)
            continue;  // white space only: consumed
        const MemberSearch found = FindMemberByte(bytes + start, got - start, whitespace_, &whitespaceSearch_);
        if (found.index >= 0) {
            inner_->PushBack(got - start - found.index);
            SetText(bytes + start, found.index, out, found.printable);
            return true;
        }
        text_.Append(bytes + start, got - start);
        break;
    }
    const Scan scan = ScanUntil(whitespace_);
    if (scan.index >= 0)
        inner_->PushBack(scan.got - scan.index);
    SetScannedText(scan, out);
    return true;
}

// One-byte line ends are taken from the chunk that ends the line; the result is the same as
// reading the text and then its line end.
bool GBin2TextStream::ReadLine(GString& out)
{
    const bool oneByteEnds = !wide_ && cr_.GetLength() == 1 && lf_.GetLength() == 1;
    if (!oneByteEnds)
        return ConsumeLineEnd(ReadUntil(lineEnds_, out));
    ClearText();
    const Scan scan = ScanUntil(lineEnds_);
    if (scan.index < 0) {
        SetScannedText(scan, out);
        return ConsumeLineEnd(scan.chunks > 0);
    }
    const bool endsWithCR = scan.bytes[scan.index] == cr_.GetBytes()[0];
    int32_t used = scan.index + 1;
    const bool lfInChunk = endsWithCR && used < scan.got;
    if (lfInChunk && scan.bytes[used] == lf_.GetBytes()[0])
        ++used;
    inner_->PushBack(scan.got - used);
    SetScannedText(scan, out);
    if (endsWithCR && !lfInChunk)
        ConsumeLFAfterCR();
    return true;
}

// After the text of a line: CR, LF or CR LF is consumed. Without one, the line was longer than one
// text may be, and its rest comes next.
bool GBin2TextStream::ConsumeLineEnd(bool readAnything)
{
    const char* bytes = nullptr;
    const int32_t got = ViewChunk(1, bytes);
    if (got < width_)
        return readAnything;  // at the end, or only half a character was left (it stays consumed)
    if (StartsWith(bytes, got, cr_)) {
        ConsumeLFAfterCR();
        return true;
    }
    // The next character is not CR. A line-end character is always consumed, however the encoding
    // spells the set, so every call makes progress; any other one is pushed back.
    if (FindIn(bytes, got, lineEnds_, true) != 0)
        inner_->PushBack(got);
    return readAnything;
}

void GBin2TextStream::ConsumeLFAfterCR()
{
    const char* bytes = nullptr;
    const int32_t got = ViewChunk(1, bytes);
    if (got > 0 && !(got == width_ && StartsWith(bytes, got, lf_)))
        inner_->PushBack(got);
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
