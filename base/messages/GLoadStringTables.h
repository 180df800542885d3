// Declares the loading of string-table files from a folder: either all at once, or for each
// language the first time that language is asked for.

#pragma once

#include <cstdint>

#include "base/text/GString.h"

class GPathName;

// Loading of string-table files chosen by name: <prefix><number of `digits` digits in low..high>,
// somewhere the language code, extension "lng" (name and extension taken in upper case).

// Bracket the loading period (library start and stop). The start installs the deferred loader in
// the registry; neither changes the tables, the remembered folder or later lookups.
void GStringTablesLoadInit();
void GStringTablesLoadExit();

// A folder holding shared tables (a "kt*.lng" file) is read at once for all languages: the
// prefix's files, then the "KT" files, which so win. Any other folder is remembered, and each
// language's files are read the first time that language is asked for.
void GLoadStringTables(const GPathName& folder, const GString& prefix, int32_t low, int32_t high, int32_t digits);

// Reads the folder's matching files in name order (a later file wins for an equal id); returns how
// many. 0 for an empty path or one that is no folder. An empty language code matches every name.
int32_t GLoadStringTableFiles(const GPathName& folder, const GString& prefix, int32_t low, int32_t high, int32_t digits,
                              const GString& language);

bool GIsStringTableFileName(const GPathName& file, const GString& prefix, int32_t low, int32_t high, int32_t digits,
                            const GString& language);

// The language's files of the remembered folder; nothing before a folder was remembered.
void GLoadDeferredStringTables(const GString& language);
