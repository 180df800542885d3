#pragma once

#include <QString>

#include "base/core/GBuffer.h"
#include "base/files/GPathName.h"
#include "base/text/GString.h"

// Conversions between Qt text and the base library's texts, bytes and paths (UTF-8 at the border).

GString toGString(const QString& text, bool keepEncoding);
GPathName toGPathName(const QString& path, bool keepEncoding);
// Line ends CR LF and CR become LF.
QString toQString(const GString& text);
QString toQString(const GBuffer& utf8);

// Whether the text crosses to the base library whole: no U+0000 (the conversion ends there) and no
// unpaired surrogate (UTF-8 cannot hold one). Paths that fail this are refused, never shortened.
bool convertsWhole(const QString& text);
