#pragma once

#include <cstdint>

#include "base/core/GHashTable.h"
#include "base/text/GString.h"

class GBin2TextStream;
class GText2BinStream;

// A text-to-text table that is written and read as one dictionary block.
class GDictionary {
public:
    GDictionary() = default;

    void Set(const GString& key, const GString& value);  // inserts or replaces
    // -1 when the key is absent; otherwise its slot, also stored in `slot`.
    int32_t Find(const GString& key, int32_t& slot) const;
    const GString& GetValueAt(int32_t slot) const;  // a slot from Find
    const GHashTable<GString, GString>& GetTable() const { return table_; }

    void Write(GText2BinStream& out) const;
    // Empties the dictionary, then reads one block; false for a malformed block, which leaves the
    // pairs read before the fault.
    bool Read(GBin2TextStream& in);

private:
    GHashTable<GString, GString> table_;
};
