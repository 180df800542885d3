// Implements the preference registry. At shut-down every module is saved even if one fails, and
// the first failure is reported after the rest are done.

#include "GPreferences.h"

#include <exception>
#include <utility>

#include "base/core/GBuffer.h"
#include "base/messages/GException.h"
#include "GSettingsInterface.h"
#include "base/text/GString.h"
#include "base/core/GTable.h"
#include "base/core/GTrace.h"
#include "base/text/GUnicodeEncoding.h"

namespace {

struct Entry {
    int32_t id;
    GSettingsInterface* module;
    bool owned;
};

GTable<Entry> modules;
GEncoding* defaultEncoding = nullptr;

bool IsSharingModule(const Entry& entry)
{
    return entry.id == GPreferences::kSharingModuleID;
}

Entry* FindEntry(const GSettingsInterface* module)
{
    for (Entry& entry : modules) {
        if (entry.module == module)
            return &entry;
    }
    return nullptr;
}

void SetDefaultEncoding(GEncoding* encoding)
{
    if (encoding != nullptr)
        encoding->AddRef();
    if (defaultEncoding != nullptr)
        defaultEncoding->Release();
    defaultEncoding = encoding;
}

const GBuffer& SharingSection()
{
    static const GBuffer name("PrefSharing");
    return name;
}

// Whether the first module that lists the section under "PrefSharing" marks it "true".
bool IsShared(const GBuffer& section)
{
    if (section == SharingSection())
        return false;
    static const GString kTrue("true");
    for (const Entry& entry : modules) {
        if (!IsSharingModule(entry) && entry.module->HasValue(SharingSection(), section))
            return entry.module->GetValue(SharingSection(), section) == kTrue;
    }
    return false;
}

const GString& ValueOfSharingModule(const GBuffer& section, const GBuffer& key)
{
    for (const Entry& entry : modules) {
        if (IsSharingModule(entry))
            return entry.module->GetValue(section, key);
    }
    return GEmptyString;
}

// Deletes the owned modules and gives the table's storage back.
void ReleaseModules()
{
    GTable<Entry> released(std::move(modules));
    for (const Entry& entry : released) {
        if (entry.owned)
            delete entry.module;
    }
}

}  // namespace

void GPreferences::Initialize()
{
    SetDefaultEncoding(GUnicodeEncoding::GetInstance());
}

void GPreferences::Terminate()
{
    std::exception_ptr firstFailure;
    // By index: a module's save may register further modules, which are saved too.
    for (int32_t i = 0; i < modules.Count(); ++i) {
        try {
            modules[i].module->Save();
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    ReleaseModules();
    SetDefaultEncoding(nullptr);
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

void GPreferences::AddModule(int32_t id, GSettingsInterface* module, bool owned)
{
    if (module == nullptr)
        return;
    // One entry per module, so that it is saved once and deleted at most once.
    if (Entry* entry = FindEntry(module)) {
        entry->owned = entry->owned || owned;
        return;
    }
    try {
        modules.Append(Entry{id, module, owned});
    } catch (...) {
        if (owned)
            delete module;
        throw;
    }
}

const GString& GPreferences::GetValue(const GBuffer& section, const GBuffer& key)
{
    if (IsShared(section))
        return ValueOfSharingModule(section, key);
    for (const Entry& entry : modules) {
        if (!IsSharingModule(entry) && entry.module->HasValue(section, key))
            return entry.module->GetValue(section, key);
    }
    return GEmptyString;
}

bool GPreferences::HasValue(const GBuffer& section, const GBuffer& key)
{
    for (const Entry& entry : modules) {
        if (entry.module->HasValue(section, key))
            return true;
    }
    return false;
}

bool GPreferencesInit()
{
    GPreferences::Initialize();
    return true;
}

void GPreferencesExit()
{
    try {
        GPreferences::Terminate();
    } catch (const GException& e) {
        // A module that could not be saved must not stop the rest of the shut-down.
        GTraceIgnoredFailure("saving a preferences module at shut-down", e.GetCode());
    }
}
