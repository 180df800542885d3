#pragma once

#include "GEncoding.h"

// UTF-8: the encoding of everything exchanged with the platform as bytes (paths, Qt, payloads).
class GUTF8Encoding : public GEncoding {
public:
    static GUTF8Encoding* GetInstance();  // no reference added; null outside start-up..stop
    static void SetInstance(GUTF8Encoding* encoding);

    int ConvertFrom(const GBuffer& in, const GEncoding* from, GBuffer& out) const override;
    int ToUnicode(const GBuffer& in, const GEncoding* target, GBuffer& out) const override;
    bool GetGlyphName(const GCharCode& code, GBuffer& name) const override;
    void GetCode(const GBuffer& name, GCharCode& code) const override;
    const GBuffer& GetName() const override;  // "UTF-8Encoding"
};
