#pragma once

#include <string>

#include "EncodingTestSupport.h"
#include "base/text/GString.h"

namespace string_test {

// A text from UTF-16 units in the installed Unicode encoding.
inline GString Utf16Text(const std::u16string& units, bool keepEncoding = true)
{
    return GString(units.data(), int32_t(units.size() * 2), GUnicodeEncoding::GetInstance(), keepEncoding);
}

// The text's normalised UTF-16.
inline std::u16string U16(const GString& text)
{
    GBuffer units;
    text.ConvertTo(units, GUnicodeEncoding::GetInstance());
    return std::u16string(reinterpret_cast<const char16_t*>(units.GetBytes()), size_t(units.GetLength() / 2));
}

}  // namespace string_test
