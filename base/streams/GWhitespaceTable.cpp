// Implements the process-wide white-space table, which the library's start fills and its stop
// empties again.

#include "GWhitespaceTable.h"

namespace {

const char kWhitespace[] = {9, 8, 11, 13, 10, 0, 32};

GTable<char>& Table()
{
    static GTable<char> table;
    return table;
}

}  // namespace

bool GWhitespaceTableInit()
{
    GTable<char>& table = Table();
    table.Clear();
    table.Append(kWhitespace, int32_t(sizeof kWhitespace));
    return true;
}

void GWhitespaceTableExit()
{
    Table() = GTable<char>();
}

const GTable<char>& GGetWhitespaceTable()
{
    return Table();
}
