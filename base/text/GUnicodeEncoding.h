#pragma once

#include "GEncoding.h"

template <class T>
class GTable;

// UTF-16 (host byte order) text: the pivot of every conversion, the owner of the glyph-name
// knowledge and of the library's Unicode normalisation (form C, through the platform).
class GUnicodeEncoding : public GEncoding {
public:
    static GUnicodeEncoding* GetInstance();  // no reference added; null outside start-up..stop
    static void SetInstance(GUnicodeEncoding* encoding);

    int ConvertFrom(const GBuffer& in, const GEncoding* from, GBuffer& out) const override;
    int ToUnicode(const GBuffer& in, const GEncoding* target, GBuffer& out) const override;
    int ToMacRoman(const GBuffer& in, const GEncoding* target, GBuffer& out) const override;
    int ToASCII(const GBuffer& in, const GEncoding* target, GBuffer& out) const override;
    int ToWinAnsi(const GBuffer& in, const GEncoding* target, GBuffer& out) const override;
    int ToEncoding(const GBuffer& in, const GCustomEncoding* target, GBuffer& out) const override;
    int ToPDFDoc(const GBuffer& in, const GEncoding* target, GBuffer& out) const override;
    bool GetGlyphName(const GCharCode& code, GBuffer& name) const override;
    void GetCode(const GBuffer& name, GCharCode& code) const override;  // a two-byte cell
    const GBuffer& GetName() const override;                            // "UnicodeEncoding"
    void Normalize(GString& text) const override;
    int GetCStringLength(const void* s) const override;  // units before a zero unit, times 2

    // All glyph names of a code (one or two bytes), preferred name first.
    virtual void GetGlyphNames(const GCharCode& code, GTable<GBuffer>& names) const;
    // The single-character compatibility equivalent; false leaves `result` as it was.
    virtual bool GetCompatibilityChar(const GCharCode& code, GCharCode& result) const;
    // Normalises UTF-16 bytes in place (form C) through the system's platform encoding.
    virtual void NormalizeUnicode(GBuffer& utf16) const;
};

// Make the process-wide glyph-name maps available (they are built on the first lookup) and free
// them again (library start-up and last stop only).
void GBuildGlyphMaps();
void GFreeGlyphMaps();
