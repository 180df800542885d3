#pragma once

#include <cstdint>

struct GStringTableEntry;

// The network kit's compiled-in message texts, in ascending id order, for the language "enUS".
extern const GStringTableEntry* GNNetworkMessageTable;  // 10111000-10111203
extern const int32_t GNNetworkMessageCount;
extern const GStringTableEntry* GNEmailMessageTable;  // 99500-99509 and 99600-99606
extern const int32_t GNEmailMessageCount;

// Register the tables with the library's string tables; texts already present stay as they are.
void GNRegisterNetworkMessages();
void GNRegisterEmailMessages();
