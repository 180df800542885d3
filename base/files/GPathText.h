#pragma once

#include <cstddef>
#include <string>
#include <vector>

class GString;

// Path texts as exact UTF-16 units. No step here normalises, so a name keeps its bytes through
// every conversion (decomposed forms and four-byte characters included).

// The text's units as its bytes spell them; false when its bytes do not decode cleanly.
bool GPathUnitsOf(const GString& text, std::u16string& units);
// The units as text in the Unicode encoding, not normalised.
GString GPathTextOf(const std::u16string& units);
// The units in UTF-8.
std::string GPathUTF8Of(const std::u16string& units);
// The text of UTF-8 bytes from the platform; false when they are not UTF-8 that converts back to
// the same bytes (such a path is refused, never shortened or altered).
bool GPathTextFromUTF8(const char* bytes, size_t length, GString& text);

// Parts between separators, empty ones kept; and the reverse.
std::vector<std::u16string> GPathSplit(const std::u16string& text, char16_t separator);
std::u16string GPathJoin(const std::vector<std::u16string>& parts, char16_t separator);
// Replaces every `from` by `to`; true when there was one.
bool GPathReplaceAll(std::u16string& text, char16_t from, char16_t to);
