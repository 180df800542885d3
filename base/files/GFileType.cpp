// Implements document kinds and their process-wide registry, with the built-in kinds and their
// names. For an extension the first kind registered with it wins.

#include "GFileType.h"

#include <iterator>

#include "base/core/GHashTable.h"
#include "base/core/GReplaceOwned.h"
#include "base/messages/GStringTables.h"
#include "base/core/GTable.h"
#include "base/text/GUTF8Encoding.h"

namespace {

const GBuffer kAnyCode("????");

// Records in registration order (owned) and the first record of each lower-cased extension.
struct Registry {
    GTable<GFileType*> records;
    GHashTable<GBuffer, GFileType*> byExtension;
    GFileTypeImp* imp = nullptr;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

Registry& loadTimeRegistry = TheRegistry();

GBuffer ExtensionKey(const GString& extension)
{
    GString lower(extension);
    lower.ToLower();
    return lower.ToBuffer(GUTF8Encoding::GetInstance());
}

bool ExtensionMatches(const GFileType& record, const GString& extension)
{
    return extension.IsEmpty() || record.GetExtension() == extension;
}

bool CodeMatches(const GBuffer& wanted, const GBuffer& recorded)
{
    return wanted == kAnyCode || recorded == kAnyCode || wanted == recorded;
}

const GStringTableEntry kKindNames[] = {
    {7000, "PDF Files"},
    {7005, "ICC Profile"},
    {7006, "Temporary File"},
    {7007, "Text Document"},
    {7008, "PostScript Document"},
    {7009, "QuarkXPress PDF Export Options"},
    {7010, "Adobe PDF Settings"},
    {7011, "QuarkXPress Print Styles"},
    {7012, "InDesign PDF Styles"},
    {7013, "InDesign Printer Styles"},
    {7015, "PostScript Printer Definition"},
    {7016, "Executable Files"},
    {7019, "Adobe Print Settings"},
    {7023, "XML File"},
    {7024, "QuarkXPress PDF Output Style"},
    {7025, "QuarkXPress PS Output Style"},
    {7200, "Undefined"},
    {7201, "Not Implemented"},
    {7202, "Empty"},
    {7203, "Portable Document Format (PDF)"},
    {7204, "PostScript"},
    {7205, "Extended PostScript"},
    {7206, "JPG"},
    {7207, "GIF"},
    {7208, "TIFF"},
    {7209, "Bitmap"},
    {7210, "CMap"},
    {7211, "MMType1"},
    {7212, "WinType1"},
    {7213, "PS Type1"},
    {7214, "OpenType CFF"},
    {7215, "TrueType"},
    {7216, "OpenType CFF TrueType"},
    {7217, "TrueType Collection"},
    {7218, "Type1 Mac SFNT"},
    {7219, "TrueType Mac"},
    {7220, "Mac Resource Fork"},
    {7221, "ICC Profile"},
    {7222, "FontMetrics"},
    {7223, "XML"},
    {7231, "Comma Separated Values"},
    {7232, "Adobe Color Table"},
    {7233, "Adobe Photoshop Swatch"},
    {7234, "Adobe Swatch Exchange"},
};

struct BuiltInType {
    int32_t id;
    const char* extension;
    const char* creator;
    const char* type;
    int32_t kindNumber;
};

// In registration order; "xml" maps to the first of its three records.
const BuiltInType kBuiltInTypes[] = {
    {7000, "pdf", "CARO", "PDF ", 1},  {7005, "icc", "sync", "prof", 6},   {7005, "icm", "sync", "prof", 7},
    {7005, "pf", "KCMM", "prof", 8},   {7006, "tmp", "????", "TEXT", 9},   {7010, "joboptions", "DSTL", "JOpt", 12},
    {7007, "txt", "????", "TEXT", 14}, {7008, "ps", "LMAN", "TEXT", 15},   {7009, "qpo", "LMAN", "XQPO", 16},
    {7011, "qpj", "XPR3", "XQPJ", 17}, {7012, "pdfs", "LMAN", "TEXT", 18}, {7013, "prst", "LMAN", "TEXT", 19},
    {7015, "ppd", "ALD5", "TEXT", 21}, {7016, "exe", "????", "APPL", 10},  {7019, "printsettings", "????", "????", 23},
    {7023, "xml", "????", "????", 26}, {7024, "xml", "XPR3", "XML ", 27},  {7025, "xml", "XPR3", "XML ", 28},
    {7231, "csv", "????", "TEXT", 36}, {7232, "act", "8BIM", "8BCT", 37},  {7233, "aco", "8BIM", "8BCO", 38},
    {7234, "ase", "ART5", "ASE ", 39},
};

}  // namespace

// ---- GFileTypeImp ----

GFileTypeImp* GFileTypeImp::GetInstance()
{
    return TheRegistry().imp;
}

void GFileTypeImp::SetInstance(GFileTypeImp* imp)
{
    GReplaceOwned(TheRegistry().imp, imp);
}

// ---- Codes ----

GBuffer GFileTypeCodeBuffer(uint32_t code)
{
    const char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return GBuffer(bytes, 4);
}

uint32_t GFileTypeCodeValue(const GBuffer& code)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < 4; ++i)
        value = (value << 8) | (i < code.GetLength() ? uint8_t(code.GetBytes()[i]) : 0u);
    return value;
}

// ---- Records ----

GFileType::GFileType(int32_t id, const GString& extension, const GBuffer& creator, const GBuffer& type,
                     int32_t kindNumber)
    : id_(id), extension_(extension), creator_(creator), type_(type), kindNumber_(kindNumber)
{
}

GFileType::GFileType(const GString& extension)
    : id_(-1), extension_(extension), creator_(kAnyCode), type_(kAnyCode), kindNumber_(0)
{
    if (GFileTypeImp* imp = GFileTypeImp::GetInstance())
        imp->GetKindForExtension(extension_, name_);
}

GFileType::GFileType(const GBuffer& creator, const GBuffer& type, const GString& extension)
    : id_(-1), extension_(extension), creator_(creator), type_(type), kindNumber_(0)
{
    if (GFileTypeImp* imp = GFileTypeImp::GetInstance())
        imp->GetKindForTypeCreator(GetCreatorCode(), GetTypeCode(), name_);
}

uint32_t GFileType::GetCreatorCode() const
{
    return GFileTypeCodeValue(creator_);
}

uint32_t GFileType::GetTypeCode() const
{
    return GFileTypeCodeValue(type_);
}

// ---- Registry ----

void GFileType::Register(GFileType* type)
{
    Registry& registry = TheRegistry();
    registry.records.Append(type);
    const GBuffer key = ExtensionKey(type->GetExtension());
    if (registry.byExtension.Find(key) == nullptr)
        registry.byExtension.Set(key, type);
}

GFileType* GFileType::GetByExtension(const GString& extension)
{
    if (GFileType* const* found = TheRegistry().byExtension.Find(ExtensionKey(extension)))
        return *found;
    auto* made = new GFileType(extension);
    Register(made);
    return made;
}

GFileType* GFileType::GetByCodes(uint32_t creator, uint32_t type, const GString& extension)
{
    return GetByCodes(GFileTypeCodeBuffer(creator), GFileTypeCodeBuffer(type), extension);
}

GFileType* GFileType::GetByCodes(const GBuffer& creator, const GBuffer& type, const GString& extension)
{
    const GTable<GFileType*>& records = TheRegistry().records;
    for (GFileType* record : records) {
        if (record->creator_ == creator && record->type_ == type && ExtensionMatches(*record, extension))
            return record;
    }
    for (GFileType* record : records) {
        const bool bothAny = record->creator_ == kAnyCode && record->type_ == kAnyCode;
        if (!bothAny && CodeMatches(creator, record->creator_) && CodeMatches(type, record->type_) &&
            ExtensionMatches(*record, extension))
            return record;
    }
    auto* made = new GFileType(creator, type, extension);
    Register(made);
    return made;
}

void GFileType::RegisterBuiltInTypes()
{
    GRegisterStringTable("enUS", "WinAnsiEncoding", kKindNames, int32_t(std::size(kKindNames)), false);
    for (const BuiltInType& builtIn : kBuiltInTypes)
        Register(new GFileType(builtIn.id, GString(builtIn.extension), GBuffer(builtIn.creator), GBuffer(builtIn.type),
                               builtIn.kindNumber));
}

void GFileType::UnregisterAll()
{
    Registry& registry = TheRegistry();
    registry.byExtension.Clear();
    GTable<GFileType*>& records = registry.records;
    while (!records.IsEmpty()) {
        const int32_t last = records.Count() - 1;
        GFileType* record = records[last];
        records.RemoveAt(last);
        delete record;
    }
}
