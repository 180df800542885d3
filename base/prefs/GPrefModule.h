// Declares the in-memory settings module, its section and key tables, and its nested changes that
// can be undone. Subclasses decide where the settings are loaded from and saved to.

#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/core/GHashTable.h"
#include "GSettingsInterface.h"
#include "base/text/GString.h"
#include "base/core/GTable.h"

class GEncoding;

// Keys of one section and their values.
using GPrefSection = GHashTable<GBuffer, GString>;
// Section names and their sections.
using GPrefSectionMap = GHashTable<GBuffer, GPrefSection>;

// An in-memory settings store of named sections of keys with text values, with dirty tracking
// and nested changes that can be undone. Loading and saving belong to a subclass.
// Names and keys are compared byte for byte. One thread at a time.
class GPrefModule : public GSettingsInterface {
public:
    explicit GPrefModule(GEncoding* encoding);  // retains a non-null encoding
    ~GPrefModule() override;                    // never saves
    GPrefModule(const GPrefModule&) = delete;
    GPrefModule& operator=(const GPrefModule&) = delete;

    // The shared empty text when the section or key is missing; valid until the next change.
    const GString& GetValue(const GBuffer& section, const GBuffer& key) const override;
    void SetValue(const GBuffer& section, const GBuffer& key, const GString& value) override;
    bool HasValue(const GBuffer& section, const GBuffer& key) const override;
    void Save() override;  // SaveIfDirty
    virtual void Load();   // LoadFile

    // Opens a change; the outermost one takes a snapshot.
    virtual void BeginChange();
    virtual bool IsDirty() const;
    virtual void SetDirty(bool dirty);
    // Closes a change; when the outermost one closes, the changes stay if any close passed keep,
    // otherwise the snapshot is restored. A close without an open change does nothing.
    virtual void EndChange(bool keep);
    // SetValue that an undo of the open change keeps.
    virtual void SetValueWithSnapshot(const GBuffer& section, const GBuffer& key, const GString& value);
    virtual void RemoveSection(const GBuffer& section);
    virtual void SetEncoding(GEncoding* encoding);  // for the next load and save
    // The next three append in slot order; `out` is not emptied first.
    virtual void GetSections(GTable<GBuffer>& out) const;
    virtual void GetKeys(const GBuffer& section, GTable<GBuffer>& out) const;
    virtual void GetSection(const GBuffer& section, GPrefSection& out) const;  // empties `out` first
    virtual void RemoveKey(const GBuffer& section, const GBuffer& key);        // the section stays
    // Takes over every value of `other`; its empty sections are not taken over.
    virtual void MergeFrom(const GPrefModule& other);
    virtual void LoadFile() = 0;     // fills the sections from storage
    virtual void SaveIfDirty() = 0;  // writes the sections to storage when dirty

protected:
    GPrefSectionMap& GetSectionMap() { return sections_; }
    const GPrefSectionMap& GetSectionMap() const { return sections_; }
    GEncoding* GetEncoding() const { return encoding_; }

private:
    uint32_t changeDepth_ = 0;
    bool keepChanges_ = false;
    GPrefSectionMap* snapshot_ = nullptr;
    bool dirty_ = false;
    bool dirtyAtSnapshot_ = false;
    GPrefSectionMap sections_;
    GEncoding* encoding_ = nullptr;
};
