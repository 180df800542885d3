#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "GInStream.h"

class GBufferedInStream;
class GEncoding;
class GString;

// Reads text from a buffered byte stream: decides the encoding (byte-order mark, else the caller's,
// else the system's) and scans tokens, lines and double-quoted strings. End of stream is a result;
// nothing here throws on its own. Every text is in the stream's encoding, host byte order.
class GBin2TextStream : public GInStream {
public:
    // A set of one to four bytes, each repeated sixteen times, for scanning narrow text a block at a
    // time; members 0: the set is scanned byte by byte.
    struct ByteSearch {
        int32_t members = 0;
        alignas(16) char repeated[4][16] = {};
    };

    // Borrows inner; a null encoding asks for the encoding to be detected. The constructor already
    // reads up to three bytes, to look for a byte-order mark.
    GBin2TextStream(GBufferedInStream* inner, GEncoding* encoding);
    ~GBin2TextStream() override;
    GBin2TextStream(const GBin2TextStream&) = delete;
    GBin2TextStream& operator=(const GBin2TextStream&) = delete;

    GInStream* Clone() override;                     // null: a text reader cannot be cloned
    int32_t Read(GBuffer& out, int32_t n) override;  // raw bytes of the inner stream
    void Reset() override;                           // nothing: the position lives in the inner stream
    int32_t PushBack(int32_t n);                     // these three forward to the inner stream
    int32_t Mark();
    int32_t ResetToMark();

    // Setting another encoding looks for that encoding's byte-order mark at the current position;
    // setting the current encoding again does nothing.
    void SetEncoding(GEncoding* encoding);

    // Skips blanks and tabs, and line ends too when asked; returns the characters skipped.
    int32_t SkipWhitespace(bool includeLineEnds);
    // Reads up to (not including) the first character in `set` (bytes in the stream's encoding).
    // True when anything was read; text that does not decode cleanly gives the null text.
    bool ReadUntil(const GBuffer& set, GString& out);
    // Skips all white space, then reads up to the next white space.
    bool ReadToken(GString& out);
    // One line; CR, LF and CR LF end it and are consumed. Texts are limited to 16 MiB: a longer
    // line is returned in pieces, and a longer quoted string is reported as a failed read.
    bool ReadLine(GString& out);
    // A double-quoted string with backslash escapes when the next character is a double quote;
    // true only when the closing quote came.
    bool ReadQuotedString(GString& out);
    // Reads up to count characters without interpreting them; returns how many, -1 at the end.
    int32_t ReadCharacters(int32_t count, GString& out);

private:
    // A chunk that holds a terminator (index -1: none came) after the text collected in text_.
    struct Scan {
        const char* bytes = nullptr;
        int32_t got = 0;
        int32_t index = -1;
        int32_t chunks = 0;
        bool printable = false;  // narrow text before the terminator is all printable ASCII
    };

    void InitEncoding(GEncoding* encoding);
    void SkipMarkOfGivenEncoding();
    void DetectEncoding();
    void BuildCharacterSets();
    int32_t ReadChunk(int32_t bytes);
    int32_t ViewChunk(int32_t characters, const char*& bytes);
    // Index of the first character of the bytes that is (inSet) or is not in `set`; -1 for none.
    int32_t FindIn(const char* bytes, int32_t length, const GBuffer& set, bool inSet) const;
    const ByteSearch* SearchFor(const GBuffer& set) const;
    void PrepareSearch(const GBuffer& set, ByteSearch& search) const;
    bool ChunkStartsWith(const GBuffer& character) const;
    bool StartsWith(const char* bytes, int32_t length, const GBuffer& character) const;
    uint16_t CharacterAt(int32_t index) const;
    void AppendCharacter(uint16_t character);
    void AppendEscaped(uint16_t character);
    // printable: the bytes are known to be printable ASCII, which needs no decoding check.
    void SetText(const char* bytes, int32_t length, GString& out, bool printable) const;
    void ClearText();
    Scan ScanUntil(const GBuffer& set);
    void SetScannedText(const Scan& scan, GString& out);
    bool ConsumeLineEnd(bool readAnything);
    void ConsumeLFAfterCR();

    GBuffer whitespace_;  // " \t\n\r" in the stream's encoding
    GBuffer blanks_;      // " \t"
    GBuffer lineEnds_;    // "\n\r"
    GBuffer quote_;
    GBuffer cr_;
    GBuffer lf_;
    ByteSearch lineEndSearch_;
    ByteSearch whitespaceSearch_;
    GBuffer chunk_;  // the bytes of the latest read
    GBuffer text_;   // bytes collected for a result
    GBufferedInStream* inner_;
    GEncoding* encoding_ = nullptr;
    bool checkDecoding_ = false;  // whether texts must pass GIsCleanText in this encoding
    bool swap_ = false;
    bool wide_ = false;
    int32_t width_ = 1;
};
