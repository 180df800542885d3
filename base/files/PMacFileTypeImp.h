#pragma once

#include <cstdint>

#include "compat/macos/CFStringCompat.h"
#include "GFileType.h"

// The macOS kind names of documents, asked of Launch Services.
class PMacFileTypeImp : public GFileTypeImp {
public:
    ~PMacFileTypeImp() override = default;
    bool GetKindForExtension(const GString& extension, GString& kind) override;
    bool GetKindForTypeCreator(uint32_t creator, uint32_t type, GString& kind) override;

private:
    static bool CopyKindString(uint32_t type, uint32_t creator, CFStringRef extension, GString& kind);
};
