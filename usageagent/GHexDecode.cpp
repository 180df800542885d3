// Implements the hexadecimal decoding stream. A table classifies every byte as a digit, white
// space, the end mark or junk, and junk is refused with an exception.

#include "GHexDecode.h"

#include <algorithm>

#include "base/core/GBuffer.h"
#include "base/messages/GException.h"

namespace {

constexpr char kEndOfData = '>';

enum class HexClass : int8_t { Junk = -1, Blank = -2, End = -3 };

// The value of a hexadecimal digit (0..15), or the class of any other byte.
int32_t Classify(uint8_t c)
{
    static const struct Table {
        int8_t values[256];
        constexpr Table() : values()
        {
            for (int32_t i = 0; i < 256; ++i)
                values[i] = int8_t(HexClass::Junk);
            for (int32_t i = 0; i < 10; ++i)
                values['0' + i] = int8_t(i);
            for (int32_t i = 0; i < 6; ++i) {
                values['a' + i] = int8_t(10 + i);
                values['A' + i] = int8_t(10 + i);
            }
            // NUL and form feed are not white space here.
            for (uint8_t blank : {8, 9, 10, 11, 13, 32})
                values[blank] = int8_t(HexClass::Blank);
            values[uint8_t(kEndOfData)] = int8_t(HexClass::End);
        }
    } kTable;
    return kTable.values[c];
}

}  // namespace

GHexDecode::GHexDecode(GInStream* inner) : inner_(inner), ownsInner_(false)
{
}

GHexDecode::GHexDecode(GInStream* inner, bool ownsInner, bool endOfData)
    : inner_(inner), ownsInner_(ownsInner), endOfData_(endOfData)
{
}

GHexDecode::~GHexDecode()
{
    if (ownsInner_)
        delete inner_;
}

GInStream* GHexDecode::Clone()
{
    GInStream* inner = inner_->Clone();
    if (inner == nullptr)
        return nullptr;
    try {
        return new GHexDecode(inner, true, endOfData_);
    } catch (...) {
        delete inner;
        throw;
    }
}

void GHexDecode::Reset()
{
    inner_->Reset();
    endOfData_ = false;
}

int32_t GHexDecode::Read(GBuffer& out, int32_t n)
{
    out.SetLength(0);
    int32_t count = 0;
    int32_t pending = -1;  // the high digit of a byte whose low digit has not come yet
    GBuffer digits;
    while (count < n && !endOfData_) {
        const int64_t wanted = 2 * int64_t(n - count) - (pending >= 0 ? 1 : 0);
        const int32_t got = inner_->Read(digits, int32_t(std::min<int64_t>(wanted, INT32_MAX)));
        if (got <= 0) {
            endOfData_ = true;
            break;
        }
        const int32_t available = std::min(got, digits.GetLength());
        for (int32_t i = 0; i < available && !endOfData_; ++i) {
            const int32_t value = Classify(uint8_t(digits.GetBytes()[i]));
            if (value >= 0) {
                if (pending < 0) {
                    pending = value;
                } else {
                    out.Append(char(pending * 16 + value));
                    ++count;
                    pending = -1;
                }
            } else if (value == int32_t(HexClass::End)) {
                if (pending >= 0) {
                    out.Append(char(pending * 16));
                    ++count;
                }
                endOfData_ = true;
            } else if (value == int32_t(HexClass::Junk)) {
                throw GSimpleException(kErrInvalidDataToDecode);
            }
        }
    }
    // A digit still pending at the end of the input without ">" is dropped.
    if (count > 0)
        return count;
    return endOfData_ ? -1 : 0;
}
