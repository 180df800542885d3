// This platform's half of the system encodings: one encoding class per numbered system
// encoding and the thread-safe factory that makes and keeps them.

#pragma once

#include <atomic>
#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/core/GHashTable.h"
#include "base/core/GMutex.h"
#include "GPlatformEncoding.h"

// One numbered system string encoding, converted through the platform's strings.
class PMacPlatformEncoding : public GPlatformEncoding {
public:
    explicit PMacPlatformEncoding(int32_t encodingNumber);  // made by the factory
    ~PMacPlatformEncoding() override;

    int ToUnicode(const GBuffer& in, const GEncoding* target, GBuffer& out) const override;
    int FromUnicode(const GBuffer& utf16, GBuffer& out) const override;
    const GBuffer& GetName() const override;  // "MacPlatformEncoding_TextEncoding<number>"
    void NormalizeUnicode(GBuffer& utf16) const override;

    int32_t GetEncodingNumber() const { return number_; }

private:
    int32_t number_;
    GBuffer name_;
};

// Makes platform encodings by number and keeps each one (one reference each) until it is deleted.
// Safe for concurrent use.
class PMacPlatformEncodingFactory : public GPlatformEncodingFactory {
public:
    PMacPlatformEncodingFactory() = default;
    ~PMacPlatformEncodingFactory() override;
    PMacPlatformEncodingFactory(const PMacPlatformEncodingFactory&) = delete;
    PMacPlatformEncodingFactory& operator=(const PMacPlatformEncodingFactory&) = delete;

    PMacPlatformEncoding* GetEncoding(uint32_t number);  // no reference for the caller
    GPlatformEncoding* GetSystemEncoding() override;     // asks the system on every call
    GPlatformEncoding* GetShiftJISEncoding() override;   // encoding number 1

private:
    PMacPlatformEncoding* GetEncodingLocked(uint32_t number);

    GMutex mutex_;
    GHashTable<uint32_t, PMacPlatformEncoding*> cache_;
    std::atomic<PMacPlatformEncoding*> japanese_{nullptr};
    int32_t systemNumber_ = -1;
    std::atomic<PMacPlatformEncoding*> system_{nullptr};
};
