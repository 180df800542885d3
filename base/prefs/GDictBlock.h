// Declares the reading and writing of one dictionary block, for keys held as bytes or as text.

#pragma once

#include "base/core/GBuffer.h"
#include "base/core/GHashTable.h"
#include "base/text/GString.h"

class GBin2TextStream;
class GText2BinStream;

// The dictionary block: "#BEGINDICT", one line per entry with the quoted, escaped key and value
// separated by a blank, then "#ENDDICT". Entries are written in slot order.

// Reads one block into `table` (emptied first; a later equal key wins). Byte-string keys are the
// key texts in ASCII, unrepresentable characters becoming '@'. False for a malformed block, which
// leaves the entries read before the fault.
bool GReadDictBlock(GHashTable<GBuffer, GString>& table, GBin2TextStream& in);
bool GReadDictBlock(GHashTable<GString, GString>& table, GBin2TextStream& in);

// Writes one block; byte-string keys are taken as ASCII text, values converted from their own encoding.
void GWriteDictBlock(const GHashTable<GBuffer, GString>& table, GText2BinStream& out);
void GWriteDictBlock(const GHashTable<GString, GString>& table, GText2BinStream& out);
