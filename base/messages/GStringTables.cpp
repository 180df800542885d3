// Implements the string tables and their registry. Outside the library's start and stop,
// lookups answer the empty text and registrations do nothing.

#include "GStringTables.h"

#include <cstring>
#include <initializer_list>
#include <memory>

#include "base/core/GByteHelpers.h"
#include "GEncodingByName.h"
#include "base/core/GTable.h"

// ---- GStringTable ----

GStringTable::~GStringTable()
{
    for (auto& slot : texts_)
        delete slot.value;
}

void GStringTable::Set(int32_t id, const GString& text)
{
    if (GString** existing = texts_.Find(id)) {
        **existing = text;
        return;
    }
    Add(id, text);
}

void GStringTable::Add(int32_t id, const GString& text)
{
    if (texts_.Find(id) != nullptr)
        return;
    std::unique_ptr<GString> owned(new GString(text));
    texts_.Set(id, owned.get());
    owned.release();
}

const GString* GStringTable::Find(int32_t id) const
{
    GString* const* text = texts_.Find(id);
    return text == nullptr ? nullptr : *text;
}

// ---- the registry ----

namespace {

const char kEnglish[] = "enUS";
const char kNeutral[] = "Neutral";

// Everything the registry holds between start and stop; the tables never move while it lives.
struct Registry {
    GHashTable<GString, GStringTable*> tables;  // owned
    GString language;
    GStringTable* current = nullptr;
    GStringTable* english = nullptr;
    GStringTable* neutral = nullptr;
    GTable<GString> triedLanguages;

    Registry() : language(kEnglish)
    {
        english = Create(language);
        current = english;
        neutral = Create(GString(kNeutral));
    }

    ~Registry()
    {
        for (auto& slot : tables)
            delete slot.value;
    }

    GStringTable* Find(const GString& code)
    {
        GStringTable** table = tables.Find(code);
        return table == nullptr ? nullptr : *table;
    }

    GStringTable* Create(const GString& code)
    {
        std::unique_ptr<GStringTable> table(new GStringTable);
        tables.Set(code, table.get());
        return table.release();
    }
};

Registry* gRegistry = nullptr;
int32_t gStartCount = 0;
GDeferredStringTableLoader gLoader = nullptr;

const GString* FindIn(const GStringTable* table, unsigned id)
{
    return table == nullptr ? nullptr : table->Find(int32_t(id));
}

// The C text in place (borrowed, never written); only a text with line ends gets storage of its own.
GBuffer PlainText(const char* text)
{
    GBuffer bytes;
    bytes.SetBorrowed(text);
    if (bytes.FindFirstOf("\r\n", 2) >= 0)
        GConvertLineEnds(bytes);
    return bytes;
}

GBuffer HexText(const char* text)
{
    GBuffer bytes;
    if (text != nullptr)
        GHexToBytes(text, int32_t(std::strlen(text)), bytes);
    return bytes;
}

// The bytes kept in the encoding; without one, the null text (a null encoding never holds bytes).
GString InEncoding(const GBuffer& bytes, GEncoding* encoding)
{
    return encoding == nullptr ? GString() : GString(bytes, encoding, true);
}

}  // namespace

void GStringTablesInit()
{
    if (gStartCount++ > 0)
        return;
    try {
        gRegistry = new Registry;
    } catch (...) {
        gStartCount = 0;
        throw;
    }
}

void GStringTablesExit()
{
    if (gStartCount <= 0) {
        gStartCount = 0;
        return;
    }
    if (--gStartCount > 0)
        return;
    delete gRegistry;
    gRegistry = nullptr;
}

const GString& GLookupString(unsigned id)
{
    if (gRegistry == nullptr)
        return GEmptyString;
    for (const GStringTable* table : {gRegistry->neutral, gRegistry->current, gRegistry->english}) {
        if (const GString* text = FindIn(table, id))
            return *text;
    }
    return GEmptyString;
}

const GString& GLookupString(const GString& language, unsigned id)
{
    const GString* text = FindIn(GGetStringTable(language), id);
    return text == nullptr ? GEmptyString : *text;
}

bool GFindString(const GString& language, int32_t id, GString& text)
{
    const GString* found = FindIn(GGetStringTable(language), unsigned(id));
    if (found == nullptr) {
        text.Clear();
        return false;
    }
    text = *found;
    return true;
}

GString GGetLanguage()
{
    return gRegistry == nullptr ? GString() : gRegistry->language;
}

bool GSetLanguage(const GString& language)
{
    if (gRegistry == nullptr)
        return false;
    // A copy: the code may be the current language itself, which is replaced below.
    const GString code(language);
    const bool found = GGetStringTable(code) != nullptr;
    gRegistry->language = found ? code : GString(kEnglish);
    gRegistry->current = gRegistry->Find(gRegistry->language);
    return found;
}

GStringTable* GGetStringTable(const GString& language)
{
    if (gRegistry == nullptr)
        return nullptr;
    if (GStringTable* table = gRegistry->Find(language))
        return table;
    if (gRegistry->triedLanguages.Find(language) >= 0)
        return nullptr;
    gRegistry->triedLanguages.Append(language);
    if (gLoader != nullptr)
        gLoader(language);
    return gRegistry->Find(language);
}

GStringTable* GGetOrCreateStringTable(const GString& language)
{
    if (gRegistry == nullptr)
        return nullptr;
    if (GStringTable* table = gRegistry->Find(language))
        return table;
    return gRegistry->Create(language);
}

void GRegisterStringTable(const char* language, const char* encodingName, const GStringTableEntry* entries,
                          int32_t count, bool hexEncoded)
{
    GEncoding* encoding = GEncodingByName(GBuffer(encodingName));
    GStringTable* table = GGetOrCreateStringTable(InEncoding(GBuffer(language), encoding));
    if (table == nullptr || entries == nullptr)
        return;
    int32_t id = 0;
    for (int32_t i = 0; i < count; ++i) {
        const GStringTableEntry& entry = entries[i];
        if (entry.id != -1)
            id = entry.id;
        const GBuffer bytes = hexEncoded ? HexText(entry.text) : PlainText(entry.text);
        table->Add(id, InEncoding(bytes, encoding));
        id = int32_t(uint32_t(id) + 1);
    }
}

void GSetDeferredStringTableLoader(GDeferredStringTableLoader loader)
{
    gLoader = loader;
}
