#pragma once

#include <cstdint>

#include "base/core/GHashTable.h"
#include "base/text/GString.h"

// Readers of the decoded payload texts of the agent's messages.

// The configuration of message 10000: a "#BEGINDICT" block of lines `"key" "value"`, keys read as
// integers. The entries are emptied first; a malformed block gives the entries read before the fault.
void ReadAgentDictionary(const GString& text, GHashTable<int32_t, GString>& entries);

// The two quoted values of messages 10004 and 10005, with exactly one character between them;
// a value that is not found is empty.
struct GsaaTextPair {
    GString first;
    GString second;
};
GsaaTextPair ReadAgentTextPair(const GString& text);
