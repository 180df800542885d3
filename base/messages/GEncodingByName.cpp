#include "GEncodingByName.h"

#include "base/text/GPlatformEncoding.h"
#include "base/text/GSimpleEncoding.h"
#include "base/text/GUTF8Encoding.h"
#include "base/text/GUnicodeEncoding.h"

namespace {

struct NamedEncoding {
    const char* name;
    GEncoding* (*get)();
};

const NamedEncoding kNamedEncodings[] = {
    {"WinAnsiEncoding", [] { return static_cast<GEncoding*>(GWinAnsiEncoding::GetInstance()); }},
    {"MacRomanEncoding", [] { return static_cast<GEncoding*>(GMacRomanEncoding::GetInstance()); }},
    {"UnicodeEncoding", [] { return static_cast<GEncoding*>(GUnicodeEncoding::GetInstance()); }},
    {"ShiftJISEncoding", [] { return static_cast<GEncoding*>(GPlatformEncoding::GetShiftJISEncoding()); }},
    {"UTF8Encoding", [] { return static_cast<GEncoding*>(GUTF8Encoding::GetInstance()); }},
};

}  // namespace

GEncoding* GEncodingByName(const GBuffer& name)
{
    for (const NamedEncoding& named : kNamedEncodings) {
        if (name == GBuffer(named.name))
            return named.get();
    }
    return nullptr;
}
