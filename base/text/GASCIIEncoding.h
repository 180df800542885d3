#pragma once

#include "GEncoding.h"

// 7-bit text: the encoding of texts made from C strings and numbers (bytes 7 to 127).
class GASCIIEncoding : public GEncoding {
public:
    static GASCIIEncoding* GetInstance();  // no reference added; null outside start-up..stop
    static void SetInstance(GASCIIEncoding* encoding);

    int ConvertFrom(const GBuffer& in, const GEncoding* from, GBuffer& out) const override;
    int ToUnicode(const GBuffer& in, const GEncoding* target, GBuffer& out) const override;
    bool GetGlyphName(const GCharCode& code, GBuffer& name) const override;
    void GetCode(const GBuffer& name, GCharCode& code) const override;
    const GBuffer& GetName() const override;  // "ASCIIEncoding"
};
