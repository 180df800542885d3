#pragma once

#include "base/core/GBuffer.h"

class GEncoding;

// The encoding a string-table header or registration names ("WinAnsiEncoding", "MacRomanEncoding",
// "UnicodeEncoding", "ShiftJISEncoding", "UTF8Encoding"), compared byte for byte; null for any other
// name. No reference is added for the caller.
GEncoding* GEncodingByName(const GBuffer& name);
