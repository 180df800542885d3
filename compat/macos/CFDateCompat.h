#pragma once

#include <cstdint>

#include "CFBaseCompat.h"

// Platform dates: seconds since 1 January 2001 00:00:00 UTC, and their Gregorian fields.

typedef double CFAbsoluteTime;

struct CFDateObject : CFObject {
    CFAbsoluteTime time = 0;
};
typedef const CFDateObject* CFDateRef;

CFDateRef CFDateCreate(CFAllocatorRef allocator, CFAbsoluteTime time);
CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date);

struct CFGregorianDate {
    int32_t year;
    int8_t month;
    int8_t day;
    int8_t hour;
    int8_t minute;
    double second;
};

// Time zones are not kept here: null, the only zone, is UTC.
struct CFTimeZoneObject;
typedef const CFTimeZoneObject* CFTimeZoneRef;

CFGregorianDate CFAbsoluteTimeGetGregorianDate(CFAbsoluteTime time, CFTimeZoneRef zone);
// Fields out of range carry over (month 13 is January of the next year).
CFAbsoluteTime CFGregorianDateGetAbsoluteTime(CFGregorianDate date, CFTimeZoneRef zone);
