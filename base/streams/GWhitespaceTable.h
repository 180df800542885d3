#pragma once

#include "base/core/GTable.h"

// The process-wide table of white-space bytes that library start fills and library stop empties.
bool GWhitespaceTableInit();  // 9, 8, 11, 13, 10, 0, 32 in this order; always succeeds
void GWhitespaceTableExit();  // empties it and frees its storage
const GTable<char>& GGetWhitespaceTable();
