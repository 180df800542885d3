#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "base/messages/GDateTime.h"

namespace {

// Runs the test under a fixed POSIX zone and restores the zone afterwards.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
    {
        const char* old = std::getenv("TZ");
        hadZone_ = old != nullptr;
        if (hadZone_)
            oldZone_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (hadZone_)
            setenv("TZ", oldZone_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string oldZone_;
};

const char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";
const char kUSEastern[] = "EST5EDT,M3.2.0,M11.1.0";

struct Fields {
    int day, month, year, hour, minute, second;
};

Fields FieldsOf(const GDateTime& d)
{
    return {d.GetDay(), d.GetMonth(), d.GetYear(), d.GetHour(), d.GetMinute(), d.GetSecond()};
}

std::string Text(const Fields& f)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
    return text;
}

TEST(GDateTimeTest, DefaultIsTheStartOf1980InUTC)
{
    const GDateTime d;
    EXPECT_EQ(Text(FieldsOf(d)), "1980-01-01 00:00:00");
    EXPECT_EQ(d.GetOffsetSign(), 1);
    EXPECT_EQ(d.GetOffsetHours(), 0);
    EXPECT_EQ(d.GetOffsetMinutes(), 0);
}

// UTC fields carry over as UTC in every zone; none moves by an hour at a daylight-saving change.
TEST(GDateTimeTest, UTCFieldsAreNormalisedAsUTC)
{
    struct Case {
        const char* zone;
        Fields in;
        const char* out;
    };
    const Case cases[] = {
        {kCentralEurope, {30, 2, 2021, 12, 0, 0}, "2021-03-02 12:00:00"},  // 30 February, common year
        {kCentralEurope, {30, 2, 2020, 12, 0, 0}, "2020-03-01 12:00:00"},  // leap year
        {kCentralEurope, {29, 2, 2000, 0, 0, 0}, "2000-02-29 00:00:00"},   // leap century
        {kCentralEurope, {29, 2, 2100, 0, 0, 0}, "2100-03-01 00:00:00"},   // common century
        {kCentralEurope, {32, 12, 1999, 23, 59, 60}, "2000-01-02 00:00:00"},
        {kCentralEurope, {0, 13, 2021, 24, 0, 0}, "2022-01-01 00:00:00"},
        // Would be local times in the spring-forward gaps of these zones.
        {kCentralEurope, {28, 3, 2021, 2, 30, 0}, "2021-03-28 02:30:00"},
        {kUSEastern, {14, 3, 2021, 2, 30, 0}, "2021-03-14 02:30:00"},
        // The hour the clocks repeat in autumn.
        {kCentralEurope, {31, 10, 2021, 2, 30, 0}, "2021-10-31 02:30:00"},
        {"UTC0", {1, 1, 1970, 0, 0, -1}, "1969-12-31 23:59:59"},
    };
    for (const Case& c : cases) {
        ZoneScope zone(c.zone);
        GDateTime d;
        d.Set(c.in.day, c.in.month, c.in.year, c.in.hour, c.in.minute, c.in.second, true);
        EXPECT_EQ(Text(FieldsOf(d)), c.out) << c.zone << " " << Text(c.in);
    }
}

TEST(GDateTimeTest, LocalFieldsBecomeUTC)
{
    struct Case {
        const char* zone;
        Fields local;
        const char* utc;
    };
    const Case cases[] = {
        {kCentralEurope, {1, 1, 2021, 14, 0, 0}, "2021-01-01 13:00:00"},
        {kCentralEurope, {1, 7, 2021, 14, 0, 0}, "2021-07-01 12:00:00"},
        {kUSEastern, {31, 12, 2021, 22, 0, 0}, "2022-01-01 03:00:00"},
        {"AAA-5:30", {1, 3, 2024, 0, 15, 0}, "2024-02-29 18:45:00"},
    };
    for (const Case& c : cases) {
        ZoneScope zone(c.zone);
        GDateTime d;
        d.SetFields(c.local.day, c.local.month, c.local.year, c.local.hour, c.local.minute, c.local.second, false);
        EXPECT_EQ(Text(FieldsOf(d)), c.utc) << c.zone;
    }
}

// The offset is the zone's at the moment it is set; "0/0,J365/25" keeps daylight saving all year.
TEST(GDateTimeTest, OffsetFollowsTheZoneNow)
{
    struct Case {
        const char* zone;
        int sign, hours, minutes;
    };
    const Case cases[] = {
        {"UTC0", 1, 0, 0},
        {"AAA-1", 1, 1, 0},                 // one hour east, no daylight saving
        {"AAA-1BBB,0/0,J365/25", 1, 2, 0},  // ... with daylight saving in force
        {"AAA1BBB,0/0,J365/25", 1, 0, 0},   // one hour west with daylight saving: +0:00
        {"AAA5", -1, 5, 0},
        {"AAA-5:30", 1, 5, 30},
        {"AAA3:30", -1, 3, 30},
    };
    for (const Case& c : cases) {
        ZoneScope zone(c.zone);
        GDateTime d;
        d.Set(1, 6, 2021, 12, 0, 0, true);
        EXPECT_EQ(d.GetOffsetSign(), c.sign) << c.zone;
        EXPECT_EQ(d.GetOffsetHours(), c.hours) << c.zone;
        EXPECT_EQ(d.GetOffsetMinutes(), c.minutes) << c.zone;
        EXPECT_EQ(Text(FieldsOf(d)), "2021-06-01 12:00:00") << c.zone;
    }
}

TEST(GDateTimeTest, EqualityComparesTheUTCFieldsOnly)
{
    GDateTime east;
    GDateTime west;
    {
        ZoneScope zone("AAA-3");
        east.Set(5, 5, 2005, 5, 5, 5, true);
    }
    {
        ZoneScope zone("AAA7");
        west.Set(5, 5, 2005, 5, 5, 5, true);
    }
    EXPECT_NE(east.GetOffsetSign(), west.GetOffsetSign());
    EXPECT_TRUE(east == west);
    west.SetFields(5, 5, 2005, 5, 5, 6, true);
    EXPECT_FALSE(east == west);
    GDateTime copy;
    copy = east;
    EXPECT_TRUE(copy == east);
    EXPECT_EQ(copy.GetOffsetHours(), 3);
}

TEST(GDateTimeTest, NowIsTheCurrentUTCTime)
{
    ZoneScope zone("AAA-2");
    const std::time_t before = std::time(nullptr);
    const GDateTime now(true);
    const std::time_t after = std::time(nullptr);
    std::tm t{};
    t.tm_year = now.GetYear() - 1900;
    t.tm_mon = now.GetMonth() - 1;
    t.tm_mday = now.GetDay();
    t.tm_hour = now.GetHour();
    t.tm_min = now.GetMinute();
    t.tm_sec = now.GetSecond();
    const std::time_t stored = timegm(&t);
    EXPECT_GE(stored, before);
    EXPECT_LE(stored, after);
    EXPECT_EQ(now.GetOffsetHours(), 2);
}

TEST(GDateTimeTest, FieldsOutsideTheCalendarAreKeptAsGiven)
{
    ZoneScope zone("UTC0");
    GDateTime d;
    d.Set(1, INT32_MIN, INT32_MIN, 0, 0, 0, true);
    EXPECT_EQ(d.GetMonth(), INT32_MIN);
    EXPECT_EQ(d.GetYear(), INT32_MIN);
    d.Set(31, 12, INT32_MAX, 23, 59, 59, true);
    EXPECT_EQ(d.GetYear(), INT32_MAX);
    d.Set(1, 1, 2000, 0, 0, 0, false);
    EXPECT_EQ(Text(FieldsOf(d)), "2000-01-01 00:00:00");
}

}  // namespace
