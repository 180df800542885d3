#pragma once

#include <cstdint>

#include "base/streams/GInStream.h"

// Decodes hexadecimal text read from another stream into bytes: white space is skipped, ">" ends
// the data, any other character raises GSimpleException kErrInvalidDataToDecode.
class GHexDecode : public GInStream {
public:
    explicit GHexDecode(GInStream* inner);  // not owned
    ~GHexDecode() override;
    GHexDecode(const GHexDecode&) = delete;
    GHexDecode& operator=(const GHexDecode&) = delete;

    GInStream* Clone() override;  // over a clone of the inner stream; null when that has none
    int32_t Read(GBuffer& out, int32_t n) override;
    void Reset() override;

private:
    GHexDecode(GInStream* inner, bool ownsInner, bool endOfData);

    GInStream* inner_;
    bool ownsInner_;
    bool endOfData_ = false;
};
