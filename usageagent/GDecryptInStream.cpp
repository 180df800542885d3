// Implements the unscrambling stream, which reads another stream and unscrambles each byte with
// the agent's payload scrambler.

#include "GDecryptInStream.h"

#include <algorithm>

#include "AgentPayload.h"
#include "base/core/GBuffer.h"

GDecryptInStream::GDecryptInStream(GInStream* inner) : inner_(inner)
{
}

GInStream* GDecryptInStream::Clone()
{
    return nullptr;
}

int32_t GDecryptInStream::Read(GBuffer& out, int32_t n)
{
    const int32_t got = inner_->Read(out, n);
    if (got <= 0)
        return got;
    char* bytes = out.GetData();
    const int32_t count = std::min(got, out.GetLength());
    for (int32_t i = 0; i < count; ++i)
        bytes[i] = char(UnscramblePayloadByte(uint8_t(bytes[i])));
    return got;
}

void GDecryptInStream::Reset()
{
}
