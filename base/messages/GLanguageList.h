// Declares the list of installed languages and the file it is kept in.

#pragma once

#include "base/files/GPathName.h"
#include "base/text/GString.h"
#include "base/core/GTable.h"

// One installed language: the path of its resources, its code and its names in Roman and in
// Japanese script.
struct GLanguageEntry {
    GPathName path;
    GString languageId;
    GString nameRomanScript;
    GString nameJapaneseScript;
};

// The installed languages, kept in a file (UTF-16) as one dictionary block per language. The
// process-wide list is saved when it is replaced or removed.
class GLanguageList {
public:
    GLanguageList();  // no file, no entries
    // Saves; a save that fails leaves the previous file as it was and is not reported.
    ~GLanguageList();
    GLanguageList(const GLanguageList&) = delete;
    GLanguageList& operator=(const GLanguageList&) = delete;

    static GLanguageList* GetInstance();
    static void SetInstance(GLanguageList* list);  // deletes (and so saves) the one installed before

    void SetFile(const GPathName& file);
    void Append(const GLanguageEntry& entry);

    // Replaces the file whole with the entries, in order. Nothing without a file, or when the file
    // is in use; errors of the write are thrown, the old file then stays as it was.
    void Save();

private:
    GPathName file_;
    GTable<GLanguageEntry> entries_;
};
