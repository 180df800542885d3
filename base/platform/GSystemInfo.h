// Declares the system information service: short reports on the machine and the operating
// system, and version texts from files. The tool and the usage agent word the reports differently.

#pragma once

#include <cstdint>

#include "base/files/GPathName.h"
#include "base/text/GString.h"

// The wording of the reports. The usage agent's build reads the processor counts per package,
// shows the memory in bytes and gives the operating system as three plain Gestalt answers.
enum class GSystemInfoForm { kTool, kUsageAgent };

// A classic version resource as read: whether it is there, and its first two bytes (major version
// in binary-coded decimal; minor and third component as the two nibbles).
struct GVersionResource {
    bool present = false;
    uint8_t bytes[2] = {};
};

// Short reports on the machine and the operating system (lines of key, tab, value), file lookup,
// and version texts from a file's version resources. One instance: platform start-up installs the
// tool's form; the usage agent installs its own after library start-up:
//     GSystemInfo::SetInstance(new PMacXSystemInfo(GSystemInfoForm::kUsageAgent));
class GSystemInfo {
public:
    explicit GSystemInfo(GSystemInfoForm form) : form_(form) {}
    virtual ~GSystemInfo() = default;

    virtual void GetHardwareReport(GString& report);         // appends; never throws
    virtual void GetOperatingSystemReport(GString& report);  // appends
    virtual void Update();                                   // nothing to refresh
    // The file of that name in the folder; empty when there is none. kErrPathNotRelative for an absolute name.
    virtual GPathName FindFile(const GPathName& folder, const GString& name);
    // "major.minor.third" of version resource 1, then "/" and that of resource 2 when it differs;
    // "No Version res" stands for one that is missing, "No version info present" for a file whose
    // resources cannot be read; empty for a folder or a missing file.
    virtual GString GetVersionResourceText(const GPathName& file);

    GSystemInfoForm GetForm() const { return form_; }

    static GSystemInfo* GetInstance();  // null outside platform start-up..stop
    // Deletes the installed object, then installs `info` (null empties the slot).
    static void SetInstance(GSystemInfo* info);

protected:
    // The platform's answers the reports are made of.
    virtual GString ReadTextSetting(const char* key) = 0;   // empty when unreadable
    virtual int32_t ReadInt32Setting(const char* key) = 0;  // 0 when unreadable
    virtual int64_t ReadInt64Setting(const char* key) = 0;  // 0 when unreadable
    virtual bool AskGestalt(uint32_t selector, int32_t& response) = 0;
    // Version resources 1 and 2 of an existing file; false when its resources cannot be read.
    virtual bool ReadVersionResources(const GPathName& file, GVersionResource& first, GVersionResource& second) = 0;

private:
    GSystemInfoForm form_;
};
