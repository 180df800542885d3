// Implements the units of length: their names, the preferred unit from the settings, and the
// formatting of a length given in points.

#include "GUnits.h"

#include <iterator>

#include "base/text/GString.h"
#include "GStringTables.h"

namespace {

struct Unit {
    const char* shortName;
    double pointsPerUnit;
    int32_t extraDecimals;  // picas, inches and centimetres show one digit more
};

const Unit kUnits[kUnitCount] = {
    {"pt", 1.0, 0}, {"p", 12.0, 1}, {"in", 72.0, 1}, {"cm", 72.0 / 2.54, 1}, {"mm", 72.0 / 25.4, 0},
};

const GStringTableEntry kUnitNames[] = {
    {1300, "Points"}, {-1, "Picas"}, {-1, "Inches"}, {-1, "Centimeters"}, {-1, "Millimeters"},
};

GUnitSettingReader gSettingReader = nullptr;

bool IsUnitIndex(int32_t index)
{
    return index >= 0 && index < kUnitCount;
}

}  // namespace

GString GGetUnitName(int32_t index)
{
    return IsUnitIndex(index) ? GString(kUnits[index].shortName) : GString();
}

int32_t GGetUnitIndex(const GString& name)
{
    for (int32_t index = 0; index < kUnitCount; ++index) {
        if (name == GString(kUnits[index].shortName))
            return index;
    }
    return 0;
}

// Without the setting, points.
int32_t GGetPreferredUnit()
{
    GString value;
    if (gSettingReader != nullptr && gSettingReader(GBuffer("General"), GBuffer("Unit"), value))
        return GGetUnitIndex(value);
    return 0;
}

void GFormatUnitValue(GString& out, int32_t decimals, double points)
{
    const Unit& unit = kUnits[GGetPreferredUnit()];
    out.SetNumber(decimals + unit.extraDecimals, points / unit.pointsPerUnit);
    out.Append(GString(" "));
    out.Append(GString(unit.shortName));
}

void GRegisterUnitNames()
{
    GRegisterStringTable("enUS", "WinAnsiEncoding", kUnitNames, int32_t(std::size(kUnitNames)), false);
}

void GSetUnitSettingReader(GUnitSettingReader reader)
{
    gSettingReader = reader;
}
