// Implements the module chain: the library's module table, started in order and stopped in
// reverse, where a module that fails to start leaves the earlier ones stopped again.

#include "GModules.h"

#include <cstdint>

#include <jasper/jasper.h>

#include "base/files/GFileType.h"
#include "GLibrary.h"
#include "base/files/PMacFileTypeImp.h"

namespace {

int32_t imagingStarts = 0;
int32_t fileTypeStarts = 0;

// A module's own count: the first start runs `first`; a failed first start is not counted.
bool StartCounted(int32_t& count, bool (*first)())
{
    if (count > 0) {
        ++count;
        return true;
    }
    if (!first())
        return false;
    count = 1;
    return true;
}

// The stop that brings the count to 0 runs `last`; an unbalanced stop does nothing.
void StopCounted(int32_t& count, void (*last)())
{
    if (count <= 0) {
        count = 0;
        return;
    }
    if (--count == 0)
        last();
}

bool StartImaging()
{
    return StartCounted(imagingStarts, [] {
        if (!GLibraryInit())
            return false;
        jas_init();  // its result is not looked at: no image is ever coded
        return true;
    });
}

void StopImaging()
{
    StopCounted(imagingStarts, [] {
        jas_cleanup();
        GLibraryExit();
    });
}

bool StartFileTypes()
{
    return StartCounted(fileTypeStarts, [] {
        if (!GLibraryInit())
            return false;
        GFileTypeImp::SetInstance(new PMacFileTypeImp);
        return true;
    });
}

void StopFileTypes()
{
    StopCounted(fileTypeStarts, [] {
        GFileTypeImp::SetInstance(nullptr);
        GLibraryExit();
    });
}

const GModule kModules[] = {
    {GLibraryInit, GLibraryExit}, {GLibraryInit, GLibraryExit}, {GLibraryInit, GLibraryExit},
    {GLibraryInit, GLibraryExit}, {GLibraryInit, GLibraryExit}, {GLibraryInit, GLibraryExit},
    {StartImaging, StopImaging},  {GLibraryInit, GLibraryExit}, {StartFileTypes, StopFileTypes},
};
constexpr size_t kModuleCount = sizeof(kModules) / sizeof(kModules[0]);

}  // namespace

bool GModulesInitialize()
{
    return GModulesInitialize(kModules, kModuleCount);
}

void GModulesTerminate()
{
    GModulesTerminate(kModules, kModuleCount);
}

bool GModulesInitialize(const GModule* modules, size_t count)
{
    if (!GLibraryInit())
        return false;
    size_t started = 0;
    try {
        while (started < count && modules[started].start())
            ++started;
    } catch (...) {
        GModulesTerminate(modules, started);
        throw;
    }
    if (started == count)
        return true;
    // The failed module is not stopped; those started before it are, in reverse.
    GModulesTerminate(modules, started);
    return false;
}

void GModulesTerminate(const GModule* modules, size_t count)
{
    while (count > 0)
        modules[--count].stop();
    GLibraryExit();
}
