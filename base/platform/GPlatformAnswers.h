// Declares the platform's fixed answers that file formats and texts depend on (line ends, byte
// order, system kind), a sleep, and the hook for Unicode normalisation.

#pragma once

#include <cstdint>
#include <string>

class GBuffer;

// Answers to the platform questions that decide file formats and texts, and the platform hooks.

bool GLineEndHasCR();  // the library writes CR alone as its line end
bool GLineEndHasLF();
int32_t GGetOSKind();                     // 0 macOS, 1 Linux, 2 Windows
int32_t GGetByteOrder();                  // 0: 16-bit units little-endian in memory, 1: big-endian
void GGetBundleIdentifier(GBuffer& out);  // empty: no identifier is configured

// Sleeps ms milliseconds; a negative ms does not sleep.
void GSleepMilliseconds(int32_t ms);

// Unicode normalisation to form C of UTF-16 text; false when the text could not be normalised.
using GNormalizer = bool (*)(const char16_t* text, size_t length, std::u16string& nfc);
void GSetNormalizer(GNormalizer normalizer);
void GClearNormalizer();
GNormalizer GGetNormalizer();  // null while none is installed

// First step of library start-up and last of shut-down.
bool GPathSeparatorsInit();
void GPathSeparatorsExit();
