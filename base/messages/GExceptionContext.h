// Declares exception contexts: scopes that say what the calling thread is doing, so that an
// exception made inside one reads, for example, which file it was working on.

#pragma once

#include <cstdint>

#include "base/core/GNonCopyable.h"
#include "base/core/GPoolAllocator.h"

class GLocalizedText;
class GPathName;
class GString;
class GExceptionContextStack;

// What the calling thread is doing; an exception made meanwhile puts its text before its own message.
class GExceptionContext : public GFastAllocatable, private GNonCopyable {
public:
    virtual ~GExceptionContext() = default;
    virtual GLocalizedText GetText() const = 0;

    // The calling thread's innermost context rendered into a message; empty when none is open.
    static GLocalizedText CaptureCurrent();
};

// Opens one context on the calling thread for the block it is declared in. Scopes must nest.
// The paths are referred to, not copied: they must outlive the scope (temporaries are refused).
class GExceptionContextScope : private GNonCopyable {
public:
    // The path's platform text.
    explicit GExceptionContextScope(const GPathName& path);
    // A message with the string id whose "%1" is the first path and "%2" the second.
    GExceptionContextScope(int32_t stringID, const GPathName& firstPath, const GPathName& secondPath);
    // The same for paths held as texts.
    explicit GExceptionContextScope(const GString& path);
    GExceptionContextScope(int32_t stringID, const GString& firstPath, const GString& secondPath);
    ~GExceptionContextScope();

    GExceptionContextScope(GPathName&& path) = delete;
    GExceptionContextScope(int32_t, GPathName&&, const GPathName&) = delete;
    GExceptionContextScope(int32_t, const GPathName&, GPathName&&) = delete;
    GExceptionContextScope(int32_t, GPathName&&, GPathName&&) = delete;
    GExceptionContextScope(GString&& path) = delete;
    GExceptionContextScope(int32_t, GString&&, const GString&) = delete;
    GExceptionContextScope(int32_t, const GString&, GString&&) = delete;
    GExceptionContextScope(int32_t, GString&&, GString&&) = delete;

private:
    void Push(GExceptionContext* context);

    GExceptionContextStack* stack_;  // the opening thread's, which lives until the program ends
};
