#pragma once

#include <cstdint>

struct GStringTableEntry;

// The network kit's compiled-in message texts, in ascending id order, for the language "enUS".
// Their ids have names in GNMessageIds.h.
extern const GStringTableEntry* GNNetworkMessageTable;  // kGNErrGeneral to kGNErrInvalidRestArgument
extern const int32_t GNNetworkMessageCount;
extern const GStringTableEntry* GNEmailMessageTable;  // the kGNMail texts
extern const int32_t GNEmailMessageCount;

// Register the tables with the library's string tables; texts already present stay as they are.
void GNRegisterNetworkMessages();
void GNRegisterEmailMessages();
