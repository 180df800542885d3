// Implements GDateTime through the C library's time conversions. Out-of-range fields are carried
// over in UTC and never through local time, so a daylight-saving gap cannot move a UTC time.

#include "GDateTime.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <iterator>

#include "GStringTables.h"

namespace {

// The six date and time fields in their order in GDateTime.
struct Fields {
    int32_t day, month, year, hour, minute, second;
};

const GStringTableEntry kDateStrings[] = {
    {2401, "January"}, {-1, "February"}, {-1, "March"},     {-1, "April"},     {-1, "May"},
    {-1, "June"},      {-1, "July"},     {-1, "August"},    {-1, "September"}, {-1, "October"},
    {-1, "November"},  {-1, "December"}, {-1, "%2 %1, %3"},  // date format
    {-1, "%3:%2:%1"},                                        // time format
};

// False when the month or year has no broken-down form.
bool ToBrokenDown(const Fields& f, std::tm& out)
{
    if (f.month == INT32_MIN || f.year < INT32_MIN + 1900)
        return false;
    out = std::tm{};
    out.tm_mday = f.day;
    out.tm_mon = f.month - 1;
    out.tm_year = f.year - 1900;
    out.tm_hour = f.hour;
    out.tm_min = f.minute;
    out.tm_sec = f.second;
    out.tm_isdst = -1;
    return true;
}

// False when the year does not fit the fields.
bool FromBrokenDown(const std::tm& t, Fields& out)
{
    if (t.tm_year > INT32_MAX - 1900)
        return false;
    out = {t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec};
    return true;
}

// -1 is also a valid moment (one second before 1970), so failure is told by errno.
bool ToTime(std::time_t (*convert)(std::tm*), std::tm& t, std::time_t& out)
{
    errno = 0;
    out = convert(&t);
    return !(out == std::time_t(-1) && errno != 0);
}

// The UTC fields of a moment.
bool UTCFieldsOf(std::time_t moment, Fields& out)
{
    std::tm utc;
    return gmtime_r(&moment, &utc) != nullptr && FromBrokenDown(utc, out);
}

// Local wall-clock fields to UTC; false when the platform cannot convert them.
bool LocalToUTC(const Fields& local, Fields& out)
{
    std::tm t;
    std::time_t moment;
    return ToBrokenDown(local, t) && ToTime(std::mktime, t, moment) && UTCFieldsOf(moment, out);
}

// Carries values out of range over as UTC (the 32nd of a month becomes the 1st of the next).
// Never through local time, so a UTC time that reads like a local time in a daylight-saving gap
// stays where it is.
bool NormaliseUTC(const Fields& utc, Fields& out)
{
    std::tm t;
    std::time_t moment;
    return ToBrokenDown(utc, t) && ToTime(timegm, t, moment) && UTCFieldsOf(moment, out);
}

}  // namespace

GDateTime::GDateTime(bool now)
{
    if (!now)
        return;
    const std::time_t moment = std::time(nullptr);
    Fields utc;
    if (moment == std::time_t(-1) || !UTCFieldsOf(moment, utc))
        return;
    SetFields(utc.day, utc.month, utc.year, utc.hour, utc.minute, utc.second, true);
    UpdateUTCOffset();
}

void GDateTime::Set(int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute, int32_t second, bool isUTC)
{
    SetFields(day, month, year, hour, minute, second, isUTC);
    UpdateUTCOffset();
}

void GDateTime::SetFields(int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute, int32_t second,
                          bool isUTC)
{
    Fields fields{day, month, year, hour, minute, second};
    if (!isUTC) {
        Fields utc;
        if (LocalToUTC(fields, utc))
            fields = utc;
    }
    Fields normalised;
    if (NormaliseUTC(fields, normalised))
        fields = normalised;
    day_ = fields.day;
    month_ = fields.month;
    year_ = fields.year;
    hour_ = fields.hour;
    minute_ = fields.minute;
    second_ = fields.second;
}

// The zone's offset at this moment, daylight saving included, as the C library knows it.
void GDateTime::UpdateUTCOffset()
{
    offsetSign_ = 1;
    offsetHours_ = 0;
    offsetMinutes_ = 0;
    tzset();  // follow a changed TZ, as localtime() would
    const std::time_t moment = std::time(nullptr);
    std::tm local;
    if (moment == std::time_t(-1) || localtime_r(&moment, &local) == nullptr)
        return;
    const long offset = local.tm_gmtoff;
    const long size = offset < 0 ? -offset : offset;
    offsetSign_ = offset < 0 ? -1 : 1;
    offsetHours_ = int32_t(size / 3600);
    offsetMinutes_ = int32_t(size % 3600 / 60);
}

bool GDateTime::operator==(const GDateTime& other) const
{
    return day_ == other.day_ && month_ == other.month_ && year_ == other.year_ && hour_ == other.hour_ &&
           minute_ == other.minute_ && second_ == other.second_;
}

void GRegisterDateStrings()
{
    GRegisterStringTable("enUS", "WinAnsiEncoding", kDateStrings, int32_t(std::size(kDateStrings)), false);
}
