// Declares GDateTime, a moment in UTC that remembers the local offset it was set under, and the
// registration of the English month names and date formats.

#pragma once

#include <cstdint>

// A date and time in UTC with the local offset from UTC at the moment it was set.
class GDateTime {
public:
    // 1 January 1980 00:00:00 +00:00, or the current time when `now` is true.
    explicit GDateTime(bool now = false);

    // Stores the fields (given in UTC, or as local time when isUTC is false), normalised so that
    // values out of range carry over, then takes the current local offset.
    void Set(int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute, int32_t second, bool isUTC);
    void SetFields(int32_t day, int32_t month, int32_t year, int32_t hour, int32_t minute, int32_t second,
                   bool isUTC);  // the offset is untouched
    void UpdateUTCOffset();      // the local zone's offset now

    bool operator==(const GDateTime& other) const;  // the six UTC fields; the offset is not compared
    bool operator!=(const GDateTime& other) const { return !(*this == other); }

    int32_t GetDay() const { return day_; }
    int32_t GetMonth() const { return month_; }
    int32_t GetYear() const { return year_; }
    int32_t GetHour() const { return hour_; }
    int32_t GetMinute() const { return minute_; }
    int32_t GetSecond() const { return second_; }
    int32_t GetOffsetSign() const { return offsetSign_; }  // +1 or -1
    int32_t GetOffsetHours() const { return offsetHours_; }
    int32_t GetOffsetMinutes() const { return offsetMinutes_; }

private:
    int32_t day_ = 1;
    int32_t month_ = 1;
    int32_t year_ = 1980;
    int32_t hour_ = 0;
    int32_t minute_ = 0;
    int32_t second_ = 0;
    int32_t offsetSign_ = 1;
    int32_t offsetHours_ = 0;
    int32_t offsetMinutes_ = 0;
};

// Registers the "enUS" month names (ids 2401-2412) and the date and time formats (2413, 2414).
void GRegisterDateStrings();
