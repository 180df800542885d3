#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/core/GHashTable.h"

class GDictionary;
class GPathName;

// The on/off settings of the library's diagnostic output, read once from the program's optional
// settings file ("<program>.tpr" in the debug folder, preference-file format).
class GDebugSettings {
public:
    struct Options {
        bool log = true;
        bool logAssert = true;
        bool logDetail = false;
        bool assertOnLog = false;
        bool assertOnAssert = true;
        bool assertOnDetail = false;
        bool alwaysUseNewFile = false;
        GBuffer indent{" "};
        GBuffer prefix{" *** "};
        bool logLocation = true;
        bool logTime = true;
    };
    // Module name bytes -> 1 (log its messages) + 2 (raise an assertion for them).
    using ModuleFlags = GHashTable<GBuffer, int32_t>;

    // The defaults, then the program's settings file when there is one.
    GDebugSettings();
    GDebugSettings(const GDebugSettings&) = delete;
    GDebugSettings& operator=(const GDebugSettings&) = delete;

    static GDebugSettings* GetInstance();
    static void SetInstance(GDebugSettings* settings);  // deletes the one installed before

    // Reads the file when it is a regular file of the running user (never through a link, never
    // waiting on a FIFO). Anything else, a file that cannot be read, or a read that fails changes
    // nothing; a damaged file gives what came before the damage.
    void Load(const GPathName& path);

    const Options& GetOptions() const { return options_; }
    const ModuleFlags& GetModuleFlags() const { return moduleFlags_; }

private:
    void ApplySections(GHashTable<GBuffer, GDictionary>& sections);
    static void ReadFlag(const GDictionary& section, const char* key, bool& field);
    static void ReadText(const GDictionary& section, const char* key, GBuffer& field);

    ModuleFlags moduleFlags_;
    Options options_;
};
