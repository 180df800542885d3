// Declares the free byte helpers on GBuffer. The line-end mode they share is process-wide, so
// changing it affects every later conversion in every thread.

#pragma once

#include <cstdint>

#include "GBuffer.h"

template <typename T>
class GTable;

// Byte-level helpers on GBuffer: white space, line ends, UTF-16 byte order, split/join/trim, hex.

// True for the bytes 8, 9, 10, 11, 13 and 32 (not form feed, not zero).
bool GIsWhitespace(char byte);
// True for the backslash and the backslashes of the yen-sign code pages (0x5C, 0xA5, 0x80).
bool GIsEscapeByte(int byte);

// The process-wide line-end mode (both off at load; platform start-up sets CR only).
void GSetLineEndMode(bool emitCR, bool emitLF);
bool GLineEndEmitsCR();
bool GLineEndEmitsLF();
// Every CR, LF and CR LF becomes one line end of the current mode.
void GConvertLineEnds(GBuffer& buffer);

// Exchange the two bytes of every whole 16-bit unit; a trailing odd byte stays.
void GSwapUTF16Bytes(GBuffer& buffer);  // through GetData (adds the terminator)
void GSwapUTF16Units(GBuffer& buffer);

void GSplitBuffer(const GBuffer& text, const GTable<char>& delimiters, GTable<GBuffer>& out, bool keepEmpty);
void GJoinBuffers(const GTable<GBuffer>& items, const GBuffer& separator, GBuffer& out);
GBuffer& GTrimLeft(GBuffer& buffer);
GBuffer& GTrimRight(GBuffer& buffer);

// Decodes n hex characters (pairs, high digit first) with the escapes backslash-t and backslash-n.
void GHexToBytes(const char* hex, int32_t n, GBuffer& out);
