// Implements the kernel settings by name from Linux sources: uname, sysfs processor topology,
// /proc/cpuinfo and sysconf. Unknown names fail with ENOENT.

#include "SysctlCompat.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr long kMaxProcessorNumber = 1 << 20;  // bounds what a processor list may name

// The online processors and how they sit in cores and packages.
struct Topology {
    int32_t logical = 0;
    int32_t physical = 0;
    int32_t coresPerPackage = 0;
    int32_t logicalPerPackage = 0;
};

bool ReadFirstLine(const std::string& path, std::string& line)
{
    std::ifstream in(path);
    return bool(std::getline(in, line));
}

bool ReadNumberFile(const std::string& path, long& number)
{
    std::string line;
    if (!ReadFirstLine(path, line))
        return false;
    char* end = nullptr;
    errno = 0;
    number = std::strtol(line.c_str(), &end, 10);
    return errno == 0 && end != line.c_str();
}

// A decimal number at `pos` of at most kMaxProcessorNumber; pos moves past it.
bool ParseProcessorNumber(const std::string& text, size_t& pos, long& number)
{
    const size_t start = pos;
    number = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        number = number * 10 + (text[pos++] - '0');
        if (number > kMaxProcessorNumber)
            return false;
    }
    return pos > start;
}

// The kernel's list form "0-3,8,10-11"; false for text of another shape.
bool ParseProcessorList(const std::string& text, std::vector<long>& processors)
{
    size_t pos = 0;
    while (pos < text.size()) {
        long first = 0;
        long last = 0;
        if (!ParseProcessorNumber(text, pos, first))
            return false;
        last = first;
        if (pos < text.size() && text[pos] == '-' && (!ParseProcessorNumber(text, ++pos, last) || last < first))
            return false;
        for (long number = first; number <= last; ++number)
            processors.push_back(number);
        if (pos < text.size() && text[pos++] != ',')
            return false;
    }
    return !processors.empty();
}

// Counts from sysfs; without a readable topology every processor counts as a core of one package.
Topology ReadTopology()
{
    Topology topology;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    topology.logical = online > 0 ? int32_t(online > INT32_MAX ? INT32_MAX : online) : 0;
    topology.physical = topology.coresPerPackage = topology.logicalPerPackage = topology.logical;

    std::string list;
    std::vector<long> processors;
    if (!ReadFirstLine("/sys/devices/system/cpu/online", list) || !ParseProcessorList(list, processors))
        return topology;
    std::set<std::pair<long, long>> cores;
    std::set<long> firstPackageCores;
    int32_t firstPackageLogical = 0;
    long firstPackage = 0;
    for (const long processor : processors) {
        const std::string folder = "/sys/devices/system/cpu/cpu" + std::to_string(processor) + "/topology/";
        long package = 0;
        long core = 0;
        if (!ReadNumberFile(folder + "physical_package_id", package) || !ReadNumberFile(folder + "core_id", core))
            return topology;
        if (processor == processors.front())
            firstPackage = package;
        cores.insert({package, core});
        if (package == firstPackage) {
            firstPackageCores.insert(core);
            ++firstPackageLogical;
        }
    }
    topology.physical = int32_t(cores.size());
    topology.coresPerPackage = int32_t(firstPackageCores.size());
    topology.logicalPerPackage = firstPackageLogical;
    return topology;
}

void PutInt32(int32_t number, std::string& value)
{
    value.assign(reinterpret_cast<const char*>(&number), sizeof number);
}

bool PutCount(int32_t number, std::string& value)
{
    if (number <= 0)
        return false;
    PutInt32(number, value);
    return true;
}

bool PutText(const std::string& text, std::string& value)
{
    value = text;
    value.push_back('\0');
    return true;
}

bool KernelVersion(std::string& value)
{
    utsname names{};
    if (uname(&names) != 0)
        return false;
    return PutText(std::string(names.sysname) + " " + names.release + " " + names.version, value);
}

bool PhysicalProcessors(std::string& value)
{
    return PutCount(ReadTopology().physical, value);
}

bool LogicalProcessors(std::string& value)
{
    return PutCount(ReadTopology().logical, value);
}

bool CoresPerPackage(std::string& value)
{
    return PutCount(ReadTopology().coresPerPackage, value);
}

bool LogicalPerPackage(std::string& value)
{
    return PutCount(ReadTopology().logicalPerPackage, value);
}

// The processor's name as /proc/cpuinfo gives it; the keys differ between architectures.
bool ProcessorBrand(std::string& value)
{
    static const char* const kNameKeys[] = {"model name", "Processor", "cpu model"};
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const size_t keyEnd = line.find_last_not_of(" \t", colon == 0 ? 0 : colon - 1);
        const std::string key = keyEnd == std::string::npos ? std::string() : line.substr(0, keyEnd + 1);
        for (const char* name : kNameKeys) {
            if (key != name)
                continue;
            const size_t start = line.find_first_not_of(" \t", colon + 1);
            return PutText(start == std::string::npos ? std::string() : line.substr(start), value);
        }
    }
    return false;
}

bool MemorySize(std::string& value)
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return false;
    const int64_t bytes = int64_t(pages) * int64_t(pageSize);
    value.assign(reinterpret_cast<const char*>(&bytes), sizeof bytes);
    return true;
}

struct Setting {
    const char* name;
    bool isText;  // a text may be cut to the caller's room; a number never is
    bool (*read)(std::string& value);
};

const Setting kSettings[] = {
    {"kern.version", true, KernelVersion},
    {"hw.physicalcpu", false, PhysicalProcessors},
    {"hw.logicalcpu", false, LogicalProcessors},
    {"machdep.cpu.cores_per_package", false, CoresPerPackage},
    {"machdep.cpu.logical_per_package", false, LogicalPerPackage},
    {"machdep.cpu.brand_string", true, ProcessorBrand},
    {"hw.memsize", false, MemorySize},
};

const Setting* FindSetting(const char* name)
{
    for (const Setting& setting : kSettings) {
        if (std::strcmp(setting.name, name) == 0)
            return &setting;
    }
    return nullptr;
}

int Fail(int error)
{
    errno = error;
    return -1;
}

}  // namespace

int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen)
{
    const Setting* setting = name == nullptr ? nullptr : FindSetting(name);
    if (setting == nullptr)
        return Fail(ENOENT);
    if (newp != nullptr || newlen != 0)
        return Fail(EPERM);
    if (oldlenp == nullptr)
        return oldp == nullptr ? 0 : Fail(EINVAL);
    std::string value;
    if (!setting->read(value))
        return Fail(ENOENT);
    if (oldp == nullptr) {
        *oldlenp = value.size();
        return 0;
    }
    if (*oldlenp >= value.size()) {
        std::memcpy(oldp, value.data(), value.size());
        *oldlenp = value.size();
        return 0;
    }
    if (setting->isText)
        std::memcpy(oldp, value.data(), *oldlenp);
    else
        *oldlenp = 0;
    return Fail(ENOMEM);
}
