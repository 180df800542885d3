// Declares the process-wide registry of settings modules and the library's start and stop of it.
// Lookups ask each module in turn, and sections marked as shared come from the sharing module.

#pragma once

#include <cstdint>

class GBuffer;
class GSettingsInterface;
class GString;

// The process-wide registry of settings modules, with a lookup across them. Used from the thread
// that starts and stops the library.
class GPreferences {
public:
    static constexpr int32_t kSharingModuleID = -2;  // answers for the sections marked as shared

    GPreferences() = delete;

    static void Initialize();  // the default encoding becomes the Unicode encoding
    // Saves every module (all are tried; the first failure is thrown after the rest), deletes the
    // owned ones, empties the registry and releases the default encoding.
    static void Terminate();

    // Registers a module after those already there; an owned module is deleted by the registry.
    // A null module is not added; a module already there keeps its entry, owned if either call said so.
    static void AddModule(int32_t id, GSettingsInterface* module, bool owned);

    // A section marked "true" under its own name in a module's "PrefSharing" section is answered
    // by the sharing module; others by the first module that has the key. The shared empty text
    // when none does.
    static const GString& GetValue(const GBuffer& section, const GBuffer& key);
    static bool HasValue(const GBuffer& section, const GBuffer& key);  // any module, sharing one included
};

// Library start and stop steps: Initialize; Terminate with a failed save ignored.
bool GPreferencesInit();
void GPreferencesExit();
