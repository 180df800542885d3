// Declares the encodings of the operating system's own character sets and the factory that makes
// them. The platform half supplies the factory.

#pragma once

#include "GEncoding.h"

class GBuffer;

// An encoding of the operating system's own character sets, converting through the platform.
class GPlatformEncoding : public GCustomEncoding {
public:
    // The system's current encoding and the Japanese one ("ShiftJISEncoding"). Never null: outside
    // platform start-up and stop a standby factory answers, so normalisation always works.
    // No reference is added for the caller.
    static GPlatformEncoding* GetSystemEncoding();
    static GPlatformEncoding* GetShiftJISEncoding();

    bool GetGlyphName(const GCharCode& code, GBuffer& name) const override;
    void GetCode(const GBuffer& name, GCharCode& code) const override;

    // Normalises UTF-16 text (host order) in place to Unicode normalization form C.
    virtual void NormalizeUnicode(GBuffer& utf16) const = 0;
};

// Makes platform encodings on demand and keeps each one made.
class GPlatformEncodingFactory {
public:
    virtual GPlatformEncoding* GetSystemEncoding() = 0;
    virtual GPlatformEncoding* GetShiftJISEncoding() = 0;
    virtual ~GPlatformEncodingFactory() = default;

    static GPlatformEncodingFactory* GetInstance();
    // Deletes the installed factory, then installs `factory` (null empties the slot).
    static void SetInstance(GPlatformEncodingFactory* factory);
};

// The platform's factory, made by the platform half; serves as the standby factory too.
GPlatformEncodingFactory* GCreatePlatformEncodingFactory();
