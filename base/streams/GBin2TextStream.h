#pragma once

#include <cstdint>

#include "GBuffer.h"
#include "GInStream.h"

class GBufferedInStream;
class GEncoding;
class GString;

// Reads text from a buffered byte stream: decides the encoding (byte-order mark, else the caller's,
// else the system's) and scans tokens, lines and double-quoted strings. End of stream is a result;
// nothing here throws on its own. Every text is in the stream's encoding, host byte order.
class GBin2TextStream : public GInStream {
public:
    // Borrows inner; a null encoding asks for the encoding to be detected. The constructor already
    // reads up to three bytes, to look for a byte-order mark.
    GBin2TextStream(GBufferedInStream* inner, GEncoding* encoding);
    ~GBin2TextStream() override;
    GBin2TextStream(const GBin2TextStream&) = delete;
    GBin2TextStream& operator=(const GBin2TextStream&) = delete;

    GInStream* Clone() override;                    // null: a text reader cannot be cloned
    int32_t Read(GBuffer& out, int32_t n) override; // raw bytes of the inner stream
    void Reset() override;                          // nothing: the position lives in the inner stream
    int32_t PushBack(int32_t n);                    // these three forward to the inner stream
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
    void InitEncoding(GEncoding* encoding);
    void SkipMarkOfGivenEncoding();
    void DetectEncoding();
    void BuildCharacterSets();
    int32_t ReadChunk(int32_t bytes);
    int32_t FindInChunk(const GBuffer& set, bool inSet) const;  // index of a character, -1 for none
    bool ChunkStartsWith(const GBuffer& character) const;
    uint16_t CharacterAt(int32_t index) const;
    void AppendCharacter(uint16_t character);
    void AppendEscaped(uint16_t character);
    void SetText(const GBuffer& bytes, GString& out) const;

    GBuffer whitespace_;  // " \t\n\r" in the stream's encoding
    GBuffer blanks_;      // " \t"
    GBuffer lineEnds_;    // "\n\r"
    GBuffer quote_;
    GBuffer cr_;
    GBuffer lf_;
    GBuffer chunk_;       // the bytes of the latest read
    GBuffer text_;        // bytes collected for a result
    GBufferedInStream* inner_;
    GEncoding* encoding_ = nullptr;
    bool swap_ = false;
    bool wide_ = false;
    int32_t width_ = 1;
};
