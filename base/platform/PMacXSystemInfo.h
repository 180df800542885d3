#pragma once

#include "GSystemInfo.h"

// The system information of this platform: kernel settings by name, Gestalt answers and version
// resources read through the Resource Manager, each platform call made on the main thread.
class PMacXSystemInfo : public GSystemInfo {
public:
    explicit PMacXSystemInfo(GSystemInfoForm form = GSystemInfoForm::kTool) : GSystemInfo(form) {}

protected:
    GString ReadTextSetting(const char* key) override;
    int32_t ReadInt32Setting(const char* key) override;
    int64_t ReadInt64Setting(const char* key) override;
    bool AskGestalt(uint32_t selector, int32_t& response) override;
    bool ReadVersionResources(const GPathName& file, GVersionResource& first, GVersionResource& second) override;
};
