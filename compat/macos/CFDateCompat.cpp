// Implements platform dates and their Gregorian fields in UTC, converting through days since
// 1970 with the civil calendar algorithms.

#include "CFDateCompat.h"

#include <cmath>

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kDaysFrom1970To2001 = 11323;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (civil calendar algorithms).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int64_t& month, int64_t& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime time)
{
    auto* date = new CFDateObject;
    date->time = time;
    return date;
}

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date)
{
    return date == nullptr ? 0 : date->time;
}

CFGregorianDate CFAbsoluteTimeGetGregorianDate(CFAbsoluteTime time, CFTimeZoneRef)
{
    const double wholeSeconds = std::floor(time);
    const int64_t seconds = int64_t(wholeSeconds);
    int64_t days = seconds / kSecondsPerDay;
    int64_t secondOfDay = seconds % kSecondsPerDay;
    if (secondOfDay < 0) {
        secondOfDay += kSecondsPerDay;
        --days;
    }
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    CivilFromDays(days + kDaysFrom1970To2001, year, month, day);
    CFGregorianDate date;
    date.year = int32_t(year);
    date.month = int8_t(month);
    date.day = int8_t(day);
    date.hour = int8_t(secondOfDay / 3600);
    date.minute = int8_t(secondOfDay / 60 % 60);
    date.second = double(secondOfDay % 60) + (time - wholeSeconds);
    return date;
}

CFAbsoluteTime CFGregorianDateGetAbsoluteTime(CFGregorianDate date, CFTimeZoneRef)
{
    // Months out of range are carried into years first. Days, hours and minutes out of range need
    // no carrying, because everything is added up in seconds.
    int64_t month = int64_t(date.month) - 1;
    int64_t year = int64_t(date.year) + (month >= 0 ? month / 12 : (month - 11) / 12);
    month -= (year - date.year) * 12;
    const int64_t days = DaysFromCivil(year, month + 1, 1) + int64_t(date.day) - 1 - kDaysFrom1970To2001;
    return double(days * kSecondsPerDay + int64_t(date.hour) * 3600 + int64_t(date.minute) * 60) + date.second;
}
