// Implements exception contexts: one stack of open contexts per thread, kept until the program
// ends, and the rendering of the innermost context into a message.

#include "GExceptionContext.h"

#include <memory>

#include "GLocalizedText.h"
#include "base/files/GPathName.h"
#include "base/text/GString.h"
#include "base/core/GTable.h"
#include "base/core/GThreadMap.h"

// One thread's open contexts, innermost last; it owns them while they are on it.
// Deleting a stack frees its storage only: by then no scope is open.
class GExceptionContextStack {
public:
    GTable<GExceptionContext*> contexts;
};

namespace {

// The text a context shows for a path. A path type plugs in with an overload of its own.
const GString& PathText(const GString& path)
{
    return path;
}

GString PathText(const GPathName& path)
{
    return path.GetPlatformPath();
}

template <class Path>
class GExceptionContextPathName : public GExceptionContext {
public:
    explicit GExceptionContextPathName(const Path& path) : path_(path) {}
    GLocalizedText GetText() const override { return GLocalizedText(PathText(path_)); }

private:
    const Path& path_;
};

template <class Path>
class GExceptionContextStringID2PathNames : public GExceptionContext {
public:
    GExceptionContextStringID2PathNames(int32_t stringID, const Path& first, const Path& second)
        : stringID_(stringID), first_(first), second_(second)
    {
    }

    GLocalizedText GetText() const override
    {
        GLocalizedText text(stringID_);
        text.AddArgument(PathText(first_));
        text.AddArgument(PathText(second_));
        return text;
    }

private:
    int32_t stringID_;
    const Path& first_;
    const Path& second_;
};

// Never destroyed, so that a scope or an exception made while the program ends still finds it;
// made at load time, before any thread can race for it.
GThreadMap<GExceptionContextStack>& Stacks()
{
    static auto* const stacks = new GThreadMap<GExceptionContextStack>;
    return *stacks;
}

GThreadMap<GExceptionContextStack>& loadTimeStacks = Stacks();

}  // namespace

GLocalizedText GExceptionContext::CaptureCurrent()
{
    GExceptionContextStack* stack = Stacks().Find();
    if (stack == nullptr || stack->contexts.IsEmpty())
        return GLocalizedText();
    return stack->contexts[stack->contexts.Count() - 1]->GetText();
}

GExceptionContextScope::GExceptionContextScope(const GPathName& path) : stack_(Stacks().Get())
{
    Push(new GExceptionContextPathName<GPathName>(path));
}

GExceptionContextScope::GExceptionContextScope(int32_t stringID, const GPathName& firstPath,
                                               const GPathName& secondPath)
    : stack_(Stacks().Get())
{
    Push(new GExceptionContextStringID2PathNames<GPathName>(stringID, firstPath, secondPath));
}

GExceptionContextScope::GExceptionContextScope(const GString& path) : stack_(Stacks().Get())
{
    Push(new GExceptionContextPathName<GString>(path));
}

GExceptionContextScope::GExceptionContextScope(int32_t stringID, const GString& firstPath, const GString& secondPath)
    : stack_(Stacks().Get())
{
    Push(new GExceptionContextStringID2PathNames<GString>(stringID, firstPath, secondPath));
}

// Pops from the stack it pushed to, so that ending a scope needs no lookup and cannot fail.
GExceptionContextScope::~GExceptionContextScope()
{
    GTable<GExceptionContext*>& contexts = stack_->contexts;
    if (contexts.IsEmpty())
        return;
    const int32_t last = contexts.Count() - 1;
    GExceptionContext* innermost = contexts[last];
    contexts.RemoveAt(last);
    delete innermost;
}

void GExceptionContextScope::Push(GExceptionContext* context)
{
    std::unique_ptr<GExceptionContext> owned(context);
    stack_->contexts.Append(context);
    owned.release();
}
