// Declares the encoding interface, its table-driven base and the bit flags conversions return.
// Every conversion goes through UTF-16 in host byte order.

#pragma once

#include <atomic>

#include "GCharCode.h"
#include "base/core/GThreadSafeRefCount.h"

class GBuffer;
class GString;
class GCustomEncoding;

// Conversion results: bit flags; two-step conversions return the OR of both steps.
constexpr int kConversionOK = 1;           // every character converted
constexpr int kConversionSubstituted = 2;  // complete, but some characters became the substitute
constexpr int kConversionFailed = 4;       // stopped; the output holds what came before the fault

// A character encoding, shared by atomic reference count. Every conversion passes through
// UTF-16 in host byte order; every conversion writes its output from length 0.
class GEncoding : public GThreadSafeRefCount {
public:
    // The character that replaces what a target cannot represent ('@').
    static constexpr int GetSubstituteChar() { return 0x40; }

    ~GEncoding() override = default;

    // Converts text that is in encoding `from` into this encoding.
    virtual int ConvertFrom(const GBuffer& in, const GEncoding* from, GBuffer& out) const = 0;
    // Decodes this encoding's bytes into UTF-16 (`target` is not used).
    virtual int ToUnicode(const GBuffer& in, const GEncoding* target, GBuffer& out) const = 0;
    // Fixed targets: decode to UTF-16, then the Unicode encoding encodes.
    virtual int ToMacRoman(const GBuffer& in, const GEncoding* target, GBuffer& out) const;
    virtual int ToASCII(const GBuffer& in, const GEncoding* target, GBuffer& out) const;
    virtual int ToWinAnsi(const GBuffer& in, const GEncoding* target, GBuffer& out) const;
    virtual int ToEncoding(const GBuffer& in, const GCustomEncoding* target, GBuffer& out) const;
    virtual int ToPDFDoc(const GBuffer& in, const GEncoding* target, GBuffer& out) const;

    // Glyph names: false and an empty name when the code has none; an empty cell for an unknown name.
    virtual bool GetGlyphName(const GCharCode& code, GBuffer& name) const = 0;
    virtual void GetCode(const GBuffer& name, GCharCode& code) const = 0;

    virtual const GBuffer& GetName() const = 0;
    virtual bool IsNamed(const GBuffer& name) const;    // byte-wise, case matters
    virtual void Normalize(GString& text) const;        // post-processing of kept text; none here
    virtual int GetCStringLength(const void* s) const;  // byte length of a zero-terminated string
};

// Base of the table-driven and platform encodings: generic conversion through UTF-16, with a
// fallback through glyph names for characters that have no Unicode value.
class GCustomEncoding : public GEncoding {
public:
    int ConvertFrom(const GBuffer& in, const GEncoding* from, GBuffer& out) const override;
    // Encodes UTF-16 into this encoding.
    virtual int FromUnicode(const GBuffer& utf16, GBuffer& out) const = 0;

private:
    int ConvertByGlyphNames(const GBuffer& in, const GEncoding* from, GBuffer& out) const;
};

// The process-wide slot of one built-in encoding (behind each class's GetInstance/SetInstance).
// Reads are lock-free; the slot holds one reference and releases it at process exit.
template <class T>
class GEncodingSlot {
public:
    constexpr GEncodingSlot() = default;
    GEncodingSlot(const GEncodingSlot&) = delete;
    GEncodingSlot& operator=(const GEncodingSlot&) = delete;
    ~GEncodingSlot() { Set(nullptr); }

    T* Get() const { return slot_.load(std::memory_order_acquire); }

    // Retains the new encoding, publishes it, and only then releases the old one,
    // so the slot never points at a released object.
    void Set(T* encoding)
    {
        if (encoding != nullptr)
            encoding->AddRef();
        T* old = slot_.exchange(encoding, std::memory_order_acq_rel);
        if (old != nullptr)
            old->Release();
    }

private:
    std::atomic<T*> slot_{nullptr};
};
