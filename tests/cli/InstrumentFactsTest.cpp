#include <gtest/gtest.h>

#include <ctime>

#include "cli/InstrumentFacts.h"
#include "support/ScopedEnv.h"

using namespace cli;

namespace {

std::time_t Local(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace

// Days to the calibration date across month, year and leap-day boundaries, in the forms
// instruments keep it; overdue is negative, and text that is no date gives nothing.
TEST(InstrumentFacts, CalibrationDaysCountCalendarDays) {
    ScopedEnv zone("TZ", "Europe/London");  // a day with a clock change in it is still one day
    tzset();
    const std::time_t today = Local(2026, 12, 13, 23, 59);
    EXPECT_EQ(CalibrationDays("31-Mar-2027     ", today), 108);
    EXPECT_EQ(CalibrationDays("13-DEC-2026", today), 0);
    EXPECT_EQ(CalibrationDays("12-Dec-2026", today), -1);
    EXPECT_EQ(CalibrationDays("29/02/2028", today), 443);
    EXPECT_EQ(CalibrationDays("2026-11-13", today), -30);
    EXPECT_EQ(CalibrationDays("01.01.2027", Local(2026, 3, 1)), 306);
    for (const char* text : {"", "                ", "30-Feb-2027", "31-Foo-2027", "soon",
                             "2027-3-31x", "31-Mar-2027 extra"})
        EXPECT_EQ(CalibrationDays(text, today), std::nullopt) << text;
}

TEST(InstrumentFacts, ClockOffsetIsTheInstrumentAheadOfTheComputer) {
    const std::time_t now = Local(2026, 12, 13, 9, 10, 30);
    EXPECT_EQ(ClockOffsetSeconds({2026, 12, 13, 9, 10}, now), -30);
    EXPECT_EQ(ClockOffsetSeconds({2026, 12, 13, 10, 12}, now), 3690);
    EXPECT_EQ(ClockOffsetSeconds({2026, 12, 12, 9, 10}, now), -86430);
    EXPECT_EQ(ClockOffsetSeconds({2026, 13, 1, 0, 0}, now), std::nullopt);
    EXPECT_EQ(ClockText({2027, 1, 2, 3, 4}), "2027-01-02T03:04");
    EXPECT_EQ(ClockText({2027, 2, 30, 3, 4}), "");
}
