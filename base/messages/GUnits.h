// Declares the units of length a user may prefer, the formatting of lengths in that unit, and
// the hook through which the preferred unit is read from the settings.

#pragma once

#include <cstdint>

#include "base/core/GBuffer.h"

class GString;

// Units of length the user may prefer for lengths given in points: 0 "pt", 1 "p", 2 "in", 3 "cm",
// 4 "mm".
constexpr int32_t kUnitCount = 5;

GString GGetUnitName(int32_t index);         // the short name (ASCII); empty for an unknown index
int32_t GGetUnitIndex(const GString& name);  // exact match of the short name; 0 (points) when none
int32_t GGetPreferredUnit();                 // the "Unit" setting of section "General", else points

// `out` becomes points in the preferred unit with at most `decimals` digits (one more for picas,
// inches and centimetres), a blank and the unit's short name.
void GFormatUnitValue(GString& out, int32_t decimals, double points);

// Registers the "enUS" unit names, ids 1300 "Points" to 1304 "Millimeters".
void GRegisterUnitNames();

// Where the preferred unit is read from: the setting's value of (section, key), false when absent.
// The preference registry plugs in here; null (the default) has no settings.
using GUnitSettingReader = bool (*)(const GBuffer& section, const GBuffer& key, GString& value);
void GSetUnitSettingReader(GUnitSettingReader reader);
