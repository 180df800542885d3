#include "base/platform/GSystemInfo.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages/GException.h"
#include "base/core/GLibrary.h"
#include "base/text/GUTF8Encoding.h"
#include "base/platform/PMacXSystemInfo.h"
#include "PlatformTestSupport.h"
#include "compat/macos/ResourceFileCompat.h"
#include "ResourceForkBuilder.h"

namespace {

namespace fs = std::filesystem;
using platform_test::BuildResourceFork;
using platform_test::kVersType;
using platform_test::ResourceSpec;
using platform_test::VersionData;

constexpr uint32_t Code(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

std::string Utf8Of(const GString& text)
{
    const GBuffer bytes = text.ToBuffer(GUTF8Encoding::GetInstance());
    return std::string(bytes.GetBytes(), size_t(bytes.GetLength()));
}

using test_support::Utf8Text;

// Fixed answers in place of the platform's; a setting named in throwAt throws when read.
class FakeSystemInfo : public GSystemInfo {
public:
    using GSystemInfo::GSystemInfo;

    std::map<std::string, std::string> texts;
    std::map<std::string, int64_t> numbers;
    std::map<uint32_t, int32_t> gestalt;
    std::string throwAt;

protected:
    GString ReadTextSetting(const char* key) override { return Utf8Text(Read(key) ? texts[key] : ""); }
    int32_t ReadInt32Setting(const char* key) override { return Read(key) ? int32_t(numbers[key]) : 0; }
    int64_t ReadInt64Setting(const char* key) override { return Read(key) ? numbers[key] : 0; }
    bool AskGestalt(uint32_t selector, int32_t& response) override
    {
        const auto found = gestalt.find(selector);
        if (found == gestalt.end())
            return false;
        response = found->second;
        return true;
    }
    bool ReadVersionResources(const GPathName&, GVersionResource&, GVersionResource&) override { return false; }

private:
    bool Read(const std::string& key)
    {
        if (key == throwAt)
            throw GSimpleException(kErrGeneral);
        return true;
    }
};

constexpr int64_t kMemoryBytes = 4294967296 + 1048575;  // 4096 MB and a part of one

void FillHardware(FakeSystemInfo& info)
{
    info.texts = {{"kern.version", "Darwin Kernel Version 10.8.0"},
                  {"machdep.cpu.brand_string", "Intel(R) Xeon(R) CPU E5462"}};
    info.numbers = {{"hw.physicalcpu", 2},
                    {"hw.logicalcpu", 4},
                    {"machdep.cpu.cores_per_package", 6},
                    {"machdep.cpu.logical_per_package", 12},
                    {"hw.memsize", kMemoryBytes}};
}

class SystemInfoReport : public platform_test::StartedLibraryTest {};

TEST_F(SystemInfoReport, HardwareReportInBothForms)
{
    FakeSystemInfo tool(GSystemInfoForm::kTool);
    FillHardware(tool);
    GString report("Before\n");
    tool.GetHardwareReport(report);
    EXPECT_EQ(Utf8Of(report), "Before\n"
                              "Mach kernel version: \tDarwin Kernel Version 10.8.0\n"
                              "Processors physically available: \t2\n"
                              "Processors logically available: \t4\n"
                              "Processor type: \tIntel(R) Xeon(R) CPU E5462\n"
                              "Memory available: \t4096 MB\n"
                              "\n");

    FakeSystemInfo agent(GSystemInfoForm::kUsageAgent);
    FillHardware(agent);
    report = GString();
    agent.GetHardwareReport(report);
    EXPECT_EQ(Utf8Of(report), "Mach kernel version: \tDarwin Kernel Version 10.8.0\n"
                              "Processors physically available: \t6\n"
                              "Processors logically available: \t12\n"
                              "Processor type: \tIntel(R) Xeon(R) CPU E5462\n"
                              "Memory available: \t" +
                                  std::to_string(kMemoryBytes) +
                                  "\n"
                                  "\n");
}

TEST_F(SystemInfoReport, FailureWhileBuildingALineEndsTheHardwareReport)
{
    const struct {
        GSystemInfoForm form;
        const char* counts;
    } cases[] = {
        {GSystemInfoForm::kTool, "2\nProcessors logically available: \t4\n"},
        {GSystemInfoForm::kUsageAgent, "6\nProcessors logically available: \t12\n"},
    };
    for (const auto& test : cases) {
        FakeSystemInfo info(test.form);
        FillHardware(info);
        info.throwAt = "machdep.cpu.brand_string";
        GString report;
        info.GetHardwareReport(report);
        EXPECT_EQ(Utf8Of(report), std::string("Mach kernel version: \tDarwin Kernel Version 10.8.0\n"
                                              "Processors physically available: \t") +
                                      test.counts + " Unable to get processor info...\n");
    }
}

TEST_F(SystemInfoReport, OperatingSystemReportOfTheTool)
{
    const struct {
        std::map<uint32_t, int32_t> gestalt;
        const char* expected;
    } cases[] = {
        {{}, "SystemVersion: \tUnknown MAC OS version\nColorSync: \tnot available\n"},
        {{{Code("sys1"), 10}, {Code("sys2"), 4}, {Code("sys3"), 11}, {Code("cmtc"), 1024}},
         "SystemVersion: \tMac OS X 10.4.11\nColorSync: \t1024\n"},
        {{{Code("sys1"), 10}, {Code("sys2"), 6}}, "SystemVersion: \tMac OS X 10.6\nColorSync: \tnot available\n"},
        // The third component is asked for only after the second.
        {{{Code("sys1"), 10}, {Code("sys3"), 11}}, "SystemVersion: \tMac OS X 10\nColorSync: \tnot available\n"},
        {{{Code("sys1"), 11}, {Code("sys2"), 2}},
         "SystemVersion: \tUnknown MAC OS version\nColorSync: \tnot available\n"},
    };
    for (const auto& test : cases) {
        FakeSystemInfo info(GSystemInfoForm::kTool);
        info.gestalt = test.gestalt;
        GString report;
        info.GetOperatingSystemReport(report);
        EXPECT_EQ(Utf8Of(report), test.expected);
    }
}

TEST_F(SystemInfoReport, OperatingSystemReportOfTheUsageAgent)
{
    FakeSystemInfo info(GSystemInfoForm::kUsageAgent);
    GString report;
    info.GetOperatingSystemReport(report);
    EXPECT_EQ(Utf8Of(report),
              "Translation manager attr\tnot available\nSystemVersion\tnot available\nColorSync\tnot available\n");

    info.gestalt = {{Code("xlat"), 3}, {Code("sysv"), 0x1068}, {Code("cmtc"), -1}};
    report = GString();
    info.GetOperatingSystemReport(report);
    EXPECT_EQ(Utf8Of(report), "Translation manager attr\t3\nSystemVersion\t4200\nColorSync\t-1\n");
}

// The report's values by key (the text before the tab).
std::map<std::string, std::string> ReportValues(const std::string& report)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos)
            values[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return values;
}

int64_t MachineMemory()
{
    return int64_t(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
}

TEST_F(SystemInfoReport, ThisMachineInBothForms)
{
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    std::ifstream cpuinfo("/proc/cpuinfo");
    const std::string processors((std::istreambuf_iterator<char>(cpuinfo)), std::istreambuf_iterator<char>());

    for (const auto form : {GSystemInfoForm::kTool, GSystemInfoForm::kUsageAgent}) {
        PMacXSystemInfo info(form);
        GString report;
        info.GetHardwareReport(report);
        const std::string text = Utf8Of(report);
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << text;
        auto values = ReportValues(text);
        EXPECT_EQ(values.size(), 5u) << text;
        EXPECT_NE(values["Mach kernel version: "].find(names.release), std::string::npos) << text;
        const long physical = std::stol(values["Processors physically available: "]);
        const long logical = std::stol(values["Processors logically available: "]);
        EXPECT_GE(physical, 1) << text;
        EXPECT_LE(physical, logical) << text;
        EXPECT_LE(logical, online) << text;
        if (form == GSystemInfoForm::kTool) {
            EXPECT_EQ(logical, online);
            EXPECT_EQ(values["Memory available: "], std::to_string(MachineMemory() >> 20) + " MB");
        } else {
            EXPECT_EQ(values["Memory available: "], std::to_string(MachineMemory()));
        }
        const std::string brand = values["Processor type: "];
        if (processors.find("model name") != std::string::npos) {
            EXPECT_NE(processors.find(": " + brand + "\n"), std::string::npos) << brand;
        }

        // A system without the version selectors.
        report = GString();
        info.GetOperatingSystemReport(report);
        EXPECT_EQ(Utf8Of(report), form == GSystemInfoForm::kTool
                                      ? "SystemVersion: \tUnknown MAC OS version\nColorSync: \tnot available\n"
                                      : "Translation manager attr\tnot available\nSystemVersion\tnot available\n"
                                        "ColorSync\tnot available\n");
    }
}

TEST(SystemInfoInstance, PlatformStartInstallsTheToolFormAndTheLastStopRemovesIt)
{
    ASSERT_EQ(GLibraryStartCount(), 0);
    ASSERT_TRUE(GLibraryInit());
    const auto* installed = dynamic_cast<PMacXSystemInfo*>(GSystemInfo::GetInstance());
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->GetForm(), GSystemInfoForm::kTool);
    ASSERT_TRUE(GLibraryInit());
    GLibraryExit();
    EXPECT_EQ(GSystemInfo::GetInstance(), installed);
    GLibraryExit();
    EXPECT_EQ(GSystemInfo::GetInstance(), nullptr);
}

// Real files with resource forks in their user attribute, read by the platform's system information.
class SystemInfoFiles : public platform_test::StartedLibraryTest {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/system-info-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string MakeFile(const std::string& name, const std::string* fork)
    {
        const std::string path = folder_ + "/" + name;
        std::ofstream(path) << "data";
        if (fork != nullptr) {
            EXPECT_EQ(setxattr(path.c_str(), "user.org.netatalk.ResourceFork", fork->data(), fork->size(), 0), 0);
        }
        return path;
    }

    std::string VersionText(const std::string& path)
    {
        return Utf8Of(info_.GetVersionResourceText(GPathName(Utf8Text(path))));
    }

    std::string folder_;
    PMacXSystemInfo info_;
};

TEST_F(SystemInfoFiles, VersionTextsFromResourceForks)
{
    const std::string v210 = VersionData(2, 1, 0);
    std::string damaged = BuildResourceFork({{kVersType, 1, v210, ""}}).bytes;
    damaged.resize(damaged.size() - 1);
    const struct {
        const char* name;
        std::vector<ResourceSpec> resources;  // none: the file has no fork
        const char* expected;
    } cases[] = {
        {"plain", {}, "No version info present"},
        {"first only", {{kVersType, 1, v210, ""}}, "2.1.0/No Version res"},
        {"both equal", {{kVersType, 1, v210, ""}, {kVersType, 2, v210, ""}}, "2.1.0"},
        {"both differ", {{kVersType, 1, v210, ""}, {kVersType, 2, VersionData(12, 3, 4), ""}}, "2.1.0/12.3.4"},
        {"second only", {{kVersType, 2, v210, ""}}, "No Version res/2.1.0"},
        {"other resources", {{0x53545220, 1, "text", "name"}}, "No Version res"},
        {"too short", {{kVersType, 1, "\x02", ""}}, "No Version res"},
    };

    // The resource file current before the call is current after it.
    const std::string outerFork = BuildResourceFork({{kVersType, 1, v210, ""}}).bytes;
    const GPathName outer(Utf8Text(MakeFile("outer", &outerFork)));
    ResFileRefNum outerFile = 0;
    ASSERT_EQ(FSOpenResourceFile(outer.GetFileRef(), 13, reinterpret_cast<const UniChar*>(u"RESOURCE_FORK"), fsRdPerm,
                                 &outerFile),
              0);

    for (const auto& test : cases) {
        const std::string fork = BuildResourceFork(test.resources).bytes;
        const std::string path = MakeFile(test.name, test.resources.empty() ? nullptr : &fork);
        EXPECT_EQ(VersionText(path), test.expected) << test.name;
        EXPECT_EQ(CurResFile(), outerFile) << test.name;
    }
    EXPECT_EQ(VersionText(MakeFile("damaged", &damaged)), "No version info present");
    EXPECT_EQ(VersionText(folder_), "");
    EXPECT_EQ(VersionText(folder_ + "/missing"), "");
    EXPECT_EQ(CurResFile(), outerFile);
    EXPECT_EQ(ResourceFileCompatOpenCount(), 1);
    ResourceFileCompatClose(outerFile);
    EXPECT_EQ(ResourceFileCompatOpenCount(), 0);
}

TEST_F(SystemInfoFiles, FindFileFindsOnlyExistingFiles)
{
    const std::string path = MakeFile("a.txt", nullptr);
    fs::create_directory(folder_ + "/sub");
    const GPathName folder(Utf8Text(folder_));
    EXPECT_EQ(Utf8Of(info_.FindFile(folder, Utf8Text("a.txt")).GetText()), path);
    EXPECT_TRUE(info_.FindFile(folder, Utf8Text("b.txt")).IsEmpty());
    EXPECT_TRUE(info_.FindFile(folder, Utf8Text("sub")).IsEmpty());
    try {
        info_.FindFile(folder, Utf8Text("/etc/hostname"));
        ADD_FAILURE() << "an absolute name was appended";
    } catch (const GException& e) {
        EXPECT_EQ(e.GetCode(), kErrPathNotRelative);
    }
}

}  // namespace
