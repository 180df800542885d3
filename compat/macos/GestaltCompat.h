#pragma once

#include <cstdint>

// The platform's question-and-answer call about the machine, for the selectors the library asks.

typedef uint32_t OSType;
typedef int16_t OSErr;

enum : OSErr { noErr = 0, gestaltUndefSelectorErr = -5551 };
enum : OSType { gestaltPhysicalRAMSizeInMegabytes = 0x72616D6D /* 'ramm' */ };

// Writes the answer to `selector` into *response; gestaltUndefSelectorErr when there is none.
OSErr Gestalt(OSType selector, int32_t* response);
