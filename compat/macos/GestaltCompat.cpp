// Implements the machine question the library asks, physical memory in megabytes, from a table
// of selectors; any other selector has no answer.

#include "GestaltCompat.h"

#include <unistd.h>

#include <climits>

namespace {

// Whole megabytes of physical memory.
bool PhysicalMemoryMegabytes(int32_t& megabytes)
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return false;
    const unsigned long long value = (unsigned long long)pages * (unsigned long long)pageSize >> 20;
    megabytes = value > INT32_MAX ? INT32_MAX : int32_t(value);
    return true;
}

struct Selector {
    OSType selector;
    bool (*answer)(int32_t& response);
};

const Selector kSelectors[] = {
    {gestaltPhysicalRAMSizeInMegabytes, PhysicalMemoryMegabytes},
};

}  // namespace

OSErr Gestalt(OSType selector, int32_t* response)
{
    if (response == nullptr)
        return gestaltUndefSelectorErr;
    for (const Selector& entry : kSelectors) {
        int32_t value = 0;
        if (entry.selector == selector) {
            if (!entry.answer(value))
                return gestaltUndefSelectorErr;
            *response = value;
            return noErr;
        }
    }
    return gestaltUndefSelectorErr;
}
