// Implements the validation of inter-process names, the kind prefixes and the process-wide table
// of fixed names.

#include "GIPCName.h"

#include <cstring>

#include "base/messages/GException.h"
#include "base/core/GHashTable.h"
#include "base/messages/GErrorCodes.h"
#include "base/text/GString.h"

namespace {

const char* const kPrefixes[] = {"TmrDef", "TmrMtx", "TmrShD", "TmrShL"};

bool IsNameByte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

struct FixedPart {
    uint32_t id;
    const char* text;
};

const FixedPart kFixedParts[] = {
    {kIPCNameQueuePrefix, "P"},  {kIPCNameGlobal, "G"}, {kIPCNameM, "M"},
    {kIPCNameQueueMiddle, "MQ"}, {kIPCNamePS, "PS"},
};

using NameTable = GHashTable<uint32_t, GIPCName>;

// Made when the program is loaded and destroyed at its exit.
NameTable& Table()
{
    static NameTable table;
    return table;
}
NameTable& loadTimeTable = Table();

}  // namespace

const char* GIPCNamePrefix(int kind)
{
    if (kind < 0 || kind >= int(sizeof kPrefixes / sizeof kPrefixes[0]))
        return nullptr;
    return kPrefixes[kind];
}

GBuffer GIPCPrefixedName(int kind, const GBuffer& name)
{
    GBuffer full(GIPCNamePrefix(kind));
    full.Append(name);
    return full;
}

bool GIPCName::IsValidText(const char* bytes, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!IsNameByte(bytes[i]))
            return false;
    }
    return true;
}

void GIPCName::Validate() const
{
    if (!IsValidText(text_.GetBytes(), text_.GetLength()))
        throw GSimpleException(kErrShmInvalidName);
}

GIPCName::GIPCName(const char* text) : text_(text)
{
    Validate();
}

GIPCName::GIPCName(const GBuffer& text) : text_(text.GetBytes(), text.GetLength())
{
    Validate();
}

// Every character must be ASCII, and then one that names allow. This is checked on the text's
// UTF-16 units.
GIPCName::GIPCName(const GString& text)
{
    GString units(text);
    units.ConvertToUnicode();
    const GBuffer& utf16 = units.GetBuffer();
    for (int32_t i = 0; i + 1 < utf16.GetLength(); i += 2) {
        uint16_t unit;
        std::memcpy(&unit, utf16.GetBytes() + i, sizeof unit);
        if (unit > 0x7F)
            throw GSimpleException(kErrShmInvalidName);
        text_.Append(char(unit));
    }
    Validate();
}

GIPCName operator+(const GIPCName& a, const GIPCName& b)
{
    return GIPCName(a.GetBuffer() + b.GetBuffer());
}

bool operator==(const GIPCName& a, const GIPCName& b)
{
    return a.GetBuffer() == b.GetBuffer();
}

void GIPCNameTable::Initialize()
{
    NameTable& table = Table();
    for (const FixedPart& part : kFixedParts)
        table.Set(part.id, GIPCName(part.text));
    const GIPCName global = *table.Find(kIPCNameGlobal);  // a copy: inserting may move slots
    table.Set(kIPCNameRegistry, global + GIPCName("IPC"));
    table.Set(kIPCNameTestRegistry, global + GIPCName("IPCTest"));
}

const GIPCName& GIPCNameTable::Get(uint32_t id)
{
    static const GIPCName empty;
    const GIPCName* name = Table().Find(id);
    return name ? *name : empty;
}

void GIPCNameTable::Terminate()
{
    Table().Clear();
}
