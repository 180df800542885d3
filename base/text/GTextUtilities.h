// Declares the text helpers that several layers share: splitting, joining, escaping, quoting,
// comparing without case and conversion to bytes.

#pragma once

#include "base/core/GBuffer.h"
#include "GString.h"

class GEncoding;
template <class T>
class GTable;

// Free functions over GString shared by the path, string-table, preference and text-writer code.
// They work on UTF-16 units.

// Splits at every occurrence of `separator`; keepEmpty false drops empty parts. An empty separator
// gives the whole text as one part.
void GSplitString(const GString& text, const GString& separator, GTable<GString>& parts, bool keepEmpty);
// The parts joined by the separator; the null text for no parts.
void GJoinStrings(const GTable<GString>& parts, const GString& separator, GString& result);

// Backslash escapes (tab, line ends, double quote, backslash); the result is UTF-16.
void GEscapeString(GString& text);
// GEscapeString, then enclosed in double quotes.
void GQuoteString(GString& text);
// The unit-by-unit rewrite behind GEscapeString; the text's bytes must be host-order UTF-16.
void GEscapeText(GString& text);

// Compares lower-cased copies of both texts.
bool GEqualsIgnoreCase(const GString& a, const GString& b);

// The text's bytes in `target` (the conversion result is dropped).
GBuffer GToBuffer(const GString& text, GEncoding* target);
// The UTF-16 bytes of a C string read in `encoding`.
GBuffer GToUnicodeBuffer(const char* text, GEncoding* encoding);

// The platform line end as ASCII text (CR alone here).
GString& GLineEnd(GString& out);
