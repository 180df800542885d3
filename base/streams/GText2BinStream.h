#pragma once

#include <cstdint>
#include <memory>

#include "base/core/GBuffer.h"
#include "GOutStream.h"

class GEncoding;
class GString;

// Writes text as bytes of one encoding: a byte-order mark for the Unicode encoding only, the
// platform's line end, and quoted values escaped and enclosed in double quotes.
class GText2BinStream : public GOutStream {
public:
    // A writer over a stream the caller keeps.
    GText2BinStream(GOutStream& inner, GEncoding* encoding);
    // A writer that owns the stream: the stream is deleted with the writer, or at once when the
    // writer fails to start.
    GText2BinStream(GOutStream* inner, GEncoding* encoding);
    ~GText2BinStream() override;
    GText2BinStream(const GText2BinStream&) = delete;
    GText2BinStream& operator=(const GText2BinStream&) = delete;

    // Writes the bytes unchanged. Seek, Rewind and Flush keep GOutStream's defaults, because the
    // caller owns the file.
    int32_t Write(const GBuffer& bytes) override;
    // Writes the text converted into the writer's encoding, as far as the conversion got; no line
    // end is added.
    int32_t Write(const GString& text);
    // The text escaped (tab, line ends, double quote, backslash) and enclosed in double quotes.
    int32_t WriteQuoted(const GString& text);
    void WriteLineEnd();

private:
    void SetEncoding(GEncoding* encoding);

    GEncoding* encoding_ = nullptr;
    GOutStream* inner_;
    std::unique_ptr<GOutStream> ownedInner_;
    bool lineEndHasCR_;
    bool lineEndHasLF_;
    GBuffer cr_;
    GBuffer lf_;
};
