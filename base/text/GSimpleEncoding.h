// Declares the table-driven single-byte encoding and the five built-in tables made from it:
// Standard, MacRoman, MacExpert, PDFDoc and WinAnsi.

#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "GEncoding.h"
#include "base/core/GHashTable.h"

// A single-byte encoding from a 256-entry table of glyph names and Unicode values, filled once
// by the subclass's constructor. For each glyph name and each character the first code given wins.
class GSimpleEncoding : public GCustomEncoding {
public:
    explicit GSimpleEncoding(const GBuffer& name);

    int ToUnicode(const GBuffer& in, const GEncoding* target, GBuffer& out) const override;
    int FromUnicode(const GBuffer& utf16, GBuffer& out) const override;
    bool GetGlyphName(const GCharCode& code, GBuffer& name) const override;  // one-byte cells only
    void GetCode(const GBuffer& name, GCharCode& code) const override;       // a one-byte cell
    const GBuffer& GetName() const override;

    // Filling the table (codes outside 0..255 are ignored).
    void DefineCode(int code, const GBuffer& glyphName, const GCharCode& unicode);
    void DefineCode(int code, const GBuffer& glyphName, int unicodeValue);
    void DefineGlyphName(int code, const GBuffer& glyphName);
    void DefineUnicode(int code, const GCharCode& unicode);
    void DefineUnicode(int code, int unicodeValue);
    bool IsCodeUsed(int code) const;  // has a glyph name or a Unicode value

private:
    static constexpr int kNoCode = -1;

    void DefineValue(int code, const GCharCode& unicode);
    int CodeOfUnit(uint16_t unit) const;
    int DecodeSlowly(const uint8_t* bytes, int n, GBuffer& out) const;

    GBuffer name_;
    GBuffer glyphNames_[256];
    bool defined_[256] = {};
    GHashTable<GBuffer, uint8_t> codeOfName_;
    GBuffer values_[256];                       // each code's character as host-order UTF-16
    uint16_t unitOf_[256] = {};                 // the same when it is exactly one unit ...
    bool isOneUnit_[256] = {};                  // ... which is every value the built-in tables give
    bool allOneUnit_ = true;                    // no value is other than one unit: decoding takes the fast path
    int16_t codeOfLowUnit_[256];                // characters U+0000..U+00FF -> code, kNoCode for none
    GHashTable<uint16_t, uint8_t> codeOfUnit_;  // the other characters
};

// The Standard encoding of Latin text fonts ("StandardEncoding").
class GStandardEncoding : public GSimpleEncoding {
public:
    GStandardEncoding();
    static GStandardEncoding* GetInstance();
    static void SetInstance(GStandardEncoding* encoding);
};

// The MacRoman encoding of the Latin character set ("MacRomanEncoding").
class GMacRomanEncoding : public GSimpleEncoding {
public:
    GMacRomanEncoding();
    static GMacRomanEncoding* GetInstance();
    static void SetInstance(GMacRomanEncoding* encoding);
};

// The Mac encoding of the expert set: small capitals, old-style figures, fractions ("MacExpertEncoding").
class GMacExpertEncoding : public GSimpleEncoding {
public:
    GMacExpertEncoding();
    static GMacExpertEncoding* GetInstance();
    static void SetInstance(GMacExpertEncoding* encoding);
};

// The encoding of text strings in documents ("PDFDocEncoding").
class GPDFDocEncoding : public GSimpleEncoding {
public:
    GPDFDocEncoding();
    static GPDFDocEncoding* GetInstance();
    static void SetInstance(GPDFDocEncoding* encoding);
};

// The Windows ANSI encoding of the Latin character set ("WinAnsiEncoding").
class GWinAnsiEncoding : public GSimpleEncoding {
public:
    GWinAnsiEncoding();
    static GWinAnsiEncoding* GetInstance();
    static void SetInstance(GWinAnsiEncoding* encoding);
};
