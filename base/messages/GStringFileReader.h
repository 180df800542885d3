// Declares the parser of string-table files and the reader that stores what it parses in the
// string-table registry.

#pragma once

#include <cstdint>

#include "base/files/GPathName.h"
#include "base/text/GString.h"
#include "base/core/GTable.h"

class GBin2TextStream;
class GStringTable;

// Parses one string-table ("lng") file: "StringTable <language> <encoding>" headers, each followed
// by entries "String <id|Next,> "text"" whose text may go on over lines that begin with a quoted
// string, with // and /* */ comments and #ifdef/#ifndef/#endif blocks over platform symbols.
// Subclasses decide where the entries go.
class GStringFileReaderBase {
public:
    explicit GStringFileReaderBase(const GPathName& file);
    virtual ~GStringFileReaderBase();
    GStringFileReaderBase(const GStringFileReaderBase&) = delete;
    GStringFileReaderBase& operator=(const GStringFileReaderBase&) = delete;

    // Reads the whole file; errors of the file stream pass through (entries read so far stay stored).
    void Read();
    void DefineSymbol(const GString& symbol);  // once per equal symbol

protected:
    virtual void DefinePlatformSymbols();
    // "English", "French", "German", "Spanish" and "\"Neutral\"" to their codes; others unchanged.
    virtual void NormalizeLanguage(GString& language);
    virtual bool HandleSpecialLine(const GString& token, GBin2TextStream& in);
    virtual bool HandleDirective(const GString& token, GBin2TextStream& in);  // declines here
    virtual bool HandleConditional(const GString& token, GBin2TextStream& in);
    virtual void BeginFile() {}
    virtual void EndFile() {}
    virtual void BeginTable() {}
    virtual void AddString(int32_t id, const GString& text) = 0;

    const GString& GetLanguage() const { return language_; }

private:
    void Parse(GBin2TextStream& in);
    bool FindHeader(GBin2TextStream& in);
    void ReadHeader(GBin2TextStream& in);
    void ReadTable(GBin2TextStream& in);
    void ReadEntry(GBin2TextStream& in);
    bool SkipComment(GBin2TextStream& in);
    void SkipConditionalBlock(GBin2TextStream& in);
    bool IsDefined(const GString& symbol) const;

    GPathName file_;
    GTable<GString> symbols_;
    GString language_;
    int32_t counter_ = 0;
};

// Stores what it reads in the string-table registry: each header's language gets (or makes) its
// table, and a later entry replaces the text of an equal id.
class GStringFileReader : public GStringFileReaderBase {
public:
    explicit GStringFileReader(const GPathName& file);

protected:
    void BeginTable() override;
    void AddString(int32_t id, const GString& text) override;

private:
    GStringTable* table_ = nullptr;  // not owned; null outside the registry's window
};
