#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/text/GString.h"

// The encoding of the agent's message payloads, shared with the programs that send them: each
// UTF-8 byte c of the message text is scrambled to ((c XOR mask) + subtrahend) mod 256 and written
// as two hexadecimal digits. These two constants are the only place the scrambler is defined.
constexpr uint8_t kPayloadSubtrahend = 0x3D;
constexpr uint8_t kPayloadMask = 0xB5;

inline uint8_t ScramblePayloadByte(uint8_t c)
{
    return uint8_t((c ^ kPayloadMask) + kPayloadSubtrahend);
}

inline uint8_t UnscramblePayloadByte(uint8_t b)
{
    return uint8_t(uint8_t(b - kPayloadSubtrahend) ^ kPayloadMask);
}

// The sender's side: the payload (upper-case hexadecimal ASCII) of a message text's UTF-8 bytes.
GBuffer EncodeAgentPayload(const GBuffer& utf8);
// The receiver's side: the message text (UTF-8) of a payload; the empty text when it does not decode.
GString DecodeAgentPayload(const GString& payload);
