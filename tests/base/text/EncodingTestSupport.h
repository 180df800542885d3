#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "base/text/GASCIIEncoding.h"
#include "base/core/GBuffer.h"
#include "tests/support/LibraryTest.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"

namespace encoding_test {

inline GBuffer Bytes(std::initializer_list<uint8_t> bytes)
{
    return GBuffer(bytes.begin(), int32_t(bytes.size()));
}

inline GBuffer Units(std::initializer_list<uint16_t> units)
{
    return GBuffer(units.begin(), int32_t(units.size() * 2));
}

inline std::vector<uint8_t> BytesOf(const GBuffer& buffer)
{
    const auto* p = reinterpret_cast<const uint8_t*>(buffer.GetBytes());
    return std::vector<uint8_t>(p, p + buffer.GetLength());
}

inline std::vector<uint16_t> UnitsOf(const GBuffer& buffer)
{
    std::vector<uint16_t> units(size_t(buffer.GetLength()) / 2);
    if (!units.empty())
        std::memcpy(units.data(), buffer.GetBytes(), units.size() * 2);
    return units;
}

// A started library: its start builds the glyph-name maps and makes the encoding singletons.
class EncodingTest : public test_support::LibraryTest {
protected:
    static const GUnicodeEncoding& Unicode() { return *GUnicodeEncoding::GetInstance(); }
    static const GUTF8Encoding& UTF8() { return *GUTF8Encoding::GetInstance(); }
    static const GASCIIEncoding& ASCII() { return *GASCIIEncoding::GetInstance(); }
};

}  // namespace encoding_test
