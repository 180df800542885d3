#pragma once

// Makes an owner's own change of an item's mode at the very moment a lend has changed it: a test
// program that defines BRIVEL_TEST_MODE_CHANGES_SEEN() once routes chmod and fchmod through here,
// and a test arms the change (in a child, so that nothing else of the program meets it).

#include <dlfcn.h>
#include <sys/stat.h>

#include <string>

namespace test_support {

// Once a change of mode sets `lentMode`, the owner at once sets `ownerMode` on `path` (once).
struct OwnersModeChange {
    bool armed = false;
    mode_t lentMode = 0;
    mode_t ownerMode = 0;
    std::string path;
};
inline OwnersModeChange ownersModeChange;

template <typename Function>
Function DefinitionAfterThis(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

inline int AfterModeChange(int result, mode_t mode)
{
    OwnersModeChange& change = ownersModeChange;
    if (result == 0 && change.armed && (mode & 07777) == change.lentMode) {
        change.armed = false;
        DefinitionAfterThis<int (*)(const char*, mode_t)>("chmod")(change.path.c_str(), change.ownerMode);
    }
    return result;
}

}  // namespace test_support

// A lend changes the mode through the item's descriptor, or its /proc entry for a path-only one.
#define BRIVEL_TEST_MODE_CHANGES_SEEN()                                                                                \
    extern "C" int chmod(const char* path, mode_t mode)                                                                \
    {                                                                                                                  \
        return test_support::AfterModeChange(                                                                          \
            test_support::DefinitionAfterThis<int (*)(const char*, mode_t)>("chmod")(path, mode), mode);               \
    }                                                                                                                  \
    extern "C" int fchmod(int fd, mode_t mode)                                                                         \
    {                                                                                                                  \
        return test_support::AfterModeChange(                                                                          \
            test_support::DefinitionAfterThis<int (*)(int, mode_t)>("fchmod")(fd, mode), mode);                        \
    }
