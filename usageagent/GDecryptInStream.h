#pragma once

#include <cstdint>

#include "base/streams/GInStream.h"

// Unscrambles the bytes read from another stream with the agent's payload scrambler.
class GDecryptInStream : public GInStream {
public:
    explicit GDecryptInStream(GInStream* inner);  // not owned

    GInStream* Clone() override;  // null: not clonable
    int32_t Read(GBuffer& out, int32_t n) override;
    void Reset() override;  // nothing

private:
    GInStream* inner_;
};
