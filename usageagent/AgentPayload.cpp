// Implements the encoding and decoding of the agent's message payloads: scrambled bytes written as
// hexadecimal digits. A payload that does not decode gives the empty text.

#include "AgentPayload.h"

#include "base/text/GASCIIEncoding.h"
#include "GDecryptInStream.h"
#include "base/messages/GException.h"
#include "GHexDecode.h"
#include "GMemoryInStream.h"
#include "base/text/GUTF8Encoding.h"

GBuffer EncodeAgentPayload(const GBuffer& utf8)
{
    static const char kDigits[] = "0123456789ABCDEF";
    GBuffer hex;
    hex.Reserve(utf8.GetLength() * 2);
    for (int32_t i = 0; i < utf8.GetLength(); ++i) {
        const uint8_t scrambled = ScramblePayloadByte(uint8_t(utf8.GetBytes()[i]));
        hex.Append(kDigits[scrambled >> 4]);
        hex.Append(kDigits[scrambled & 0x0F]);
    }
    return hex;
}

GString DecodeAgentPayload(const GString& payload)
{
    try {
        GBuffer bytes = payload.ToBuffer(GASCIIEncoding::GetInstance());
        GMemoryInStream memory(&bytes);
        GHexDecode hex(&memory);
        GDecryptInStream decrypt(&hex);
        // n hexadecimal digits hold at most n / 2 bytes, so one read drains the payload.
        GBuffer text;
        if (decrypt.Read(text, bytes.GetLength()) <= 0)
            return GString();
        return GString(text, GUTF8Encoding::GetInstance(), true);
    } catch (const GException&) {
        return GString();
    }
}
