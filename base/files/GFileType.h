// Declares the kinds of document the library knows, their registry by extension and by creator
// and type codes, and the platform service that names a kind.

#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"
#include "base/text/GString.h"

// The operating system's names for kinds of document; installed by the file-type module.
class GFileTypeImp {
public:
    virtual ~GFileTypeImp() = default;
    virtual bool GetKindForExtension(const GString& extension, GString& kind) = 0;
    // Codes as big-endian values (first character in the top byte).
    virtual bool GetKindForTypeCreator(uint32_t creator, uint32_t type, GString& kind) = 0;

    static GFileTypeImp* GetInstance();
    static void SetInstance(GFileTypeImp* imp);  // deletes the one installed before; null uninstalls
};

// One kind of document: display-name id, kind name, extension and the Finder's creator and type
// codes; plus the process-wide registry of kinds by extension and by codes.
class GFileType {
public:
    // A built-in record (its display name is the string-table text of `id`).
    GFileType(int32_t id, const GString& extension, const GBuffer& creator, const GBuffer& type, int32_t kindNumber);
    // Records made on demand, named by the installed implementation (empty without one).
    explicit GFileType(const GString& extension);
    GFileType(const GBuffer& creator, const GBuffer& type, const GString& extension);

    int32_t GetID() const { return id_; }
    const GString& GetName() const { return name_; }
    const GString& GetExtension() const { return extension_; }
    const GBuffer& GetCreator() const { return creator_; }
    const GBuffer& GetType() const { return type_; }
    uint32_t GetCreatorCode() const;
    uint32_t GetTypeCode() const;
    int32_t GetKindNumber() const { return kindNumber_; }

    // The registry owns every record it returns until UnregisterAll.
    static void Register(GFileType* type);
    static GFileType* GetByExtension(const GString& extension);  // never null
    static GFileType* GetByCodes(uint32_t creator, uint32_t type, const GString& extension);
    // An empty extension matches any record's; never null.
    static GFileType* GetByCodes(const GBuffer& creator, const GBuffer& type, const GString& extension);
    static void RegisterBuiltInTypes();  // library start-up: the name table and the built-in records
    static void UnregisterAll();         // library shut-down

private:
    int32_t id_;
    GString name_;
    GString extension_;
    GBuffer creator_;
    GBuffer type_;
    int32_t kindNumber_;
};

// A 4-character code as a 4-byte buffer and back (big-endian).
GBuffer GFileTypeCodeBuffer(uint32_t code);
uint32_t GFileTypeCodeValue(const GBuffer& code);
