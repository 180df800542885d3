// Implements GDictionary, a text-to-text table read and written as one dictionary block.

#include "GDictionary.h"

#include "GDictBlock.h"

void GDictionary::Set(const GString& key, const GString& value)
{
    table_.Set(key, value);
}

int32_t GDictionary::Find(const GString& key, int32_t& slot) const
{
    const int32_t found = table_.FindSlot(key);
    if (found >= 0)
        slot = found;
    return found;
}

const GString& GDictionary::GetValueAt(int32_t slot) const
{
    return table_.SlotAt(uint32_t(slot)).value;
}

void GDictionary::Write(GText2BinStream& out) const
{
    GWriteDictBlock(table_, out);
}

bool GDictionary::Read(GBin2TextStream& in)
{
    return GReadDictBlock(table_, in);
}
