// Declares the string tables of each language and the process-wide registry that looks texts up
// by id, falling back from the current language to English.

#pragma once

#include <cstdint>

#include "base/core/GHashTable.h"
#include "base/text/GString.h"

// The texts of one language by string id. Texts keep the encoding they came in.
class GStringTable {
public:
    GStringTable() = default;
    GStringTable(const GStringTable&) = delete;
    GStringTable& operator=(const GStringTable&) = delete;
    ~GStringTable();

    void Set(int32_t id, const GString& text);  // inserts or replaces (string-table files)
    void Add(int32_t id, const GString& text);  // inserts only when absent (compiled-in tables)
    const GString* Find(int32_t id) const;      // stays valid until the registry stops

private:
    GHashTable<int32_t, GString*> texts_;  // owned texts: their addresses survive growth
};

// One row of a compiled-in table: id -1 means the previous id + 1 (0 for a first row).
struct GStringTableEntry {
    int32_t id;
    const char* text;  // zero-terminated, never written; kept in place, so it must outlive the registry
};

// The registry of string tables per language code ("enUS", "frFR", ... and "Neutral") with the
// current language. Started and stopped by the library (counted); outside that window lookups
// answer the empty text and registrations do nothing.
void GStringTablesInit();
void GStringTablesExit();

// "Neutral", then the current language, then "enUS"; loads nothing.
const GString& GLookupString(unsigned id);
// That language's table only (loaded on demand).
const GString& GLookupString(const GString& language, unsigned id);
// That language's table only (loaded on demand); false and `text` cleared when it lacks the id.
bool GFindString(const GString& language, int32_t id, GString& text);

GString GGetLanguage();  // empty outside the registry's window
// Makes the code current when it has a table (loaded on demand), else "enUS"; whether it had one.
bool GSetLanguage(const GString& language);

// The table of a code, trying the deferred loader once per unknown code; null when none.
GStringTable* GGetStringTable(const GString& language);
// The table of a code, made empty when absent; null only outside the registry's window.
GStringTable* GGetOrCreateStringTable(const GString& language);

// Registers a compiled-in table; ids already present keep their texts. Plain texts have their line
// ends turned into the platform's; hex texts are byte pairs. An unknown encoding gives null texts.
void GRegisterStringTable(const char* language, const char* encodingName, const GStringTableEntry* entries,
                          int32_t count, bool hexEncoded);

// What reads a language's string-table files the first time that language is asked for.
// Kept across stops; null (the default) reads nothing.
using GDeferredStringTableLoader = void (*)(const GString& language);
void GSetDeferredStringTableLoader(GDeferredStringTableLoader loader);
