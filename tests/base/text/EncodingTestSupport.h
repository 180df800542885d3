#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "GASCIIEncoding.h"
#include "GBuffer.h"
#include "GLibrary.h"
#include "GUTF8Encoding.h"
#include "GUnicodeEncoding.h"

namespace encoding_test {

inline GBuffer Bytes(std::initializer_list<uint8_t> bytes) {
    return GBuffer(bytes.begin(), int32_t(bytes.size()));
}

inline GBuffer Units(std::initializer_list<uint16_t> units) {
    return GBuffer(units.begin(), int32_t(units.size() * 2));
}

inline std::vector<uint8_t> BytesOf(const GBuffer& buffer) {
    const auto* p = reinterpret_cast<const uint8_t*>(buffer.GetBytes());
    return std::vector<uint8_t>(p, p + buffer.GetLength());
}

inline std::vector<uint16_t> UnitsOf(const GBuffer& buffer) {
    std::vector<uint16_t> units(size_t(buffer.GetLength()) / 2);
    if (!units.empty())
        std::memcpy(units.data(), buffer.GetBytes(), units.size() * 2);
    return units;
}

// A started library: glyph-name maps and the encoding singletons.
class EncodingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(GLibraryInit());
        // A library whose start does not make the encodings yet: make the ones tested here.
        ownEncodings_ = GUnicodeEncoding::GetInstance() == nullptr;
        if (ownEncodings_) {
            GBuildGlyphMaps();
            GASCIIEncoding::SetInstance(new GASCIIEncoding);
            GUnicodeEncoding::SetInstance(new GUnicodeEncoding);
            GUTF8Encoding::SetInstance(new GUTF8Encoding);
        }
    }
    static void TearDownTestSuite() {
        if (ownEncodings_) {
            GFreeGlyphMaps();
            GUTF8Encoding::SetInstance(nullptr);
            GUnicodeEncoding::SetInstance(nullptr);
            GASCIIEncoding::SetInstance(nullptr);
        }
        GLibraryExit();
    }

    static const GUnicodeEncoding& Unicode() { return *GUnicodeEncoding::GetInstance(); }
    static const GUTF8Encoding& UTF8() { return *GUTF8Encoding::GetInstance(); }
    static const GASCIIEncoding& ASCII() { return *GASCIIEncoding::GetInstance(); }

private:
    static inline bool ownEncodings_ = false;
};

}  // namespace encoding_test
