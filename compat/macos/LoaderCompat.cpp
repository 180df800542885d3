#include "LoaderCompat.h"

#include <dlfcn.h>
#include <unistd.h>

#include "ProcessCompat.h"

bool LoaderCompatImageFile(const void* address, std::string& path)
{
    Dl_info info;
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return false;
    if (info.dli_fname[0] == '/') {
        path = info.dli_fname;
        return true;
    }
    return ProcessCompatGetExecutablePath(int32_t(getpid()), path);
}
