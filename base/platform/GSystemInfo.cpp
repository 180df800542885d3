// Implements the generic half of the system information: the report lines in the tool's and the
// agent's wording, file lookup, and version texts decoded from binary-coded version bytes.

#include "GSystemInfo.h"

#include "base/files/GFileSystem.h"
#include "base/core/GReplaceOwned.h"

namespace {

GSystemInfo* instance = nullptr;

constexpr uint32_t FourCharCode(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

constexpr uint32_t kSystemMajorSelector = FourCharCode("sys1");
constexpr uint32_t kSystemMinorSelector = FourCharCode("sys2");
constexpr uint32_t kSystemThirdSelector = FourCharCode("sys3");
constexpr uint32_t kColorSyncSelector = FourCharCode("cmtc");
constexpr int32_t kBytesPerMegabyte = 1048576;

const char kUnableText[] = " Unable to get processor info...\n";
const char kNotAvailable[] = "not available";

enum class HardwareValue { kText, kInt32, kMegabytes, kBytes };

struct HardwareLine {
    const char* key;
    const char* setting;
    HardwareValue value;
};

const HardwareLine kToolHardwareLines[] = {
    {"Mach kernel version: ", "kern.version", HardwareValue::kText},
    {"Processors physically available: ", "hw.physicalcpu", HardwareValue::kInt32},
    {"Processors logically available: ", "hw.logicalcpu", HardwareValue::kInt32},
    {"Processor type: ", "machdep.cpu.brand_string", HardwareValue::kText},
    {"Memory available: ", "hw.memsize", HardwareValue::kMegabytes},
};

const HardwareLine kAgentHardwareLines[] = {
    {"Mach kernel version: ", "kern.version", HardwareValue::kText},
    {"Processors physically available: ", "machdep.cpu.cores_per_package", HardwareValue::kInt32},
    {"Processors logically available: ", "machdep.cpu.logical_per_package", HardwareValue::kInt32},
    {"Processor type: ", "machdep.cpu.brand_string", HardwareValue::kText},
    {"Memory available: ", "hw.memsize", HardwareValue::kBytes},
};

struct GestaltLine {
    const char* key;
    uint32_t selector;
};

const GestaltLine kAgentSystemLines[] = {
    {"Translation manager attr", FourCharCode("xlat")},
    {"SystemVersion", FourCharCode("sysv")},
    {"ColorSync", kColorSyncSelector},
};

// key, TAB, value, unit, LF
GString ReportLine(const char* key, const GString& value, const char* unit)
{
    GString line(key);
    line.Append(GString("\t")).Append(value).Append(GString(unit)).Append(GString("\n"));
    return line;
}

// "major.minor.third" from the binary-coded major byte and the nibbles of the second byte.
GString VersionText(const GVersionResource& resource)
{
    if (!resource.present)
        return GString("No Version res");
    const uint8_t major = resource.bytes[0];
    const uint8_t rest = resource.bytes[1];
    GString text(int32_t(10 * (major >> 4) + (major & 0x0F)));
    text.Append(GString(".")).Append(GString(int32_t(rest >> 4)));
    text.Append(GString(".")).Append(GString(int32_t(rest & 0x0F)));
    return text;
}

}  // namespace

void GSystemInfo::GetHardwareReport(GString& report)
{
    const bool agent = form_ == GSystemInfoForm::kUsageAgent;
    try {
        for (const HardwareLine& line : agent ? kAgentHardwareLines : kToolHardwareLines) {
            switch (line.value) {
            case HardwareValue::kText:
                report.Append(ReportLine(line.key, ReadTextSetting(line.setting), ""));
                break;
            case HardwareValue::kInt32:
                report.Append(ReportLine(line.key, GString(ReadInt32Setting(line.setting)), ""));
                break;
            case HardwareValue::kMegabytes:
                report.Append(ReportLine(line.key, GString(ReadInt64Setting(line.setting) / kBytesPerMegabyte), " MB"));
                break;
            case HardwareValue::kBytes:
                report.Append(ReportLine(line.key, GString(ReadInt64Setting(line.setting)), ""));
                break;
            }
        }
        report.Append(GString("\n"));
    } catch (...) {
        report.Append(GString(kUnableText));
    }
}

void GSystemInfo::GetOperatingSystemReport(GString& report)
{
    const auto gestaltValue = [this](uint32_t selector) {
        int32_t response = 0;
        return AskGestalt(selector, response) ? GString(response) : GString(kNotAvailable);
    };
    if (form_ == GSystemInfoForm::kUsageAgent) {
        for (const GestaltLine& line : kAgentSystemLines)
            report.Append(ReportLine(line.key, gestaltValue(line.selector), ""));
        return;
    }
    GString version("Unknown MAC OS version");
    int32_t major = 0;
    if (AskGestalt(kSystemMajorSelector, major) && major == 10) {
        version = GString("Mac OS X ").Append(GString(major));
        int32_t minor = 0;
        int32_t third = 0;
        if (AskGestalt(kSystemMinorSelector, minor)) {
            version.Append(GString(".")).Append(GString(minor));
            if (AskGestalt(kSystemThirdSelector, third))
                version.Append(GString(".")).Append(GString(third));
        }
    }
    report.Append(ReportLine("SystemVersion: ", version, ""));
    report.Append(ReportLine("ColorSync: ", gestaltValue(kColorSyncSelector), ""));
}

void GSystemInfo::Update()
{
}

GPathName GSystemInfo::FindFile(const GPathName& folder, const GString& name)
{
    GPathName path(folder);
    path.Append(GPathName(name));
    return GFileSystem::IsFile(path) ? path : GPathName();
}

GString GSystemInfo::GetVersionResourceText(const GPathName& file)
{
    if (!GFileSystem::IsFile(file))
        return GString();
    GVersionResource first;
    GVersionResource second;
    if (!ReadVersionResources(file, first, second))
        return GString("No version info present");
    GString text = VersionText(first);
    const GString secondText = VersionText(second);
    if (secondText != text)
        text.Append(GString("/")).Append(secondText);
    return text;
}

GSystemInfo* GSystemInfo::GetInstance()
{
    return instance;
}

void GSystemInfo::SetInstance(GSystemInfo* info)
{
    GReplaceOwned(instance, info);
}
