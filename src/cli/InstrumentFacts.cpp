/*
 * Parses the calibration date text an instrument reports, and turns its clock reading into an
 * offset and a display text. ParseDate trims the spaces around the text, then tries three layouts
 * in turn: day-monthname-year, year-month-day, and day/month/year with "/" or "." as separators.
 * Each layout must use up the whole text, and impossible dates are then rejected. CalibrationDays
 * subtracts two day numbers from DayNumber, so the result counts whole calendar days.
 * ClockOffsetSeconds reads the instrument's clock as local time through mktime.
 */
#include "cli/InstrumentFacts.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace cli {
namespace {

struct Date {
    int year = 0, month = 0, day = 0;
};

int MonthOfName(const std::string& name) {
    static const std::array<const char*, 12> names = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
    // Only the first three letters are compared, so "Mar" and "March" both give 3; a text shorter
    // than three letters gives 0.
    if (name.size() < 3) return 0;
    std::string lower;
    for (const char c : name.substr(0, 3))
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (lower == names[i]) return static_cast<int>(i) + 1;
    return 0;
}

bool IsRealDate(const Date& date) {
    static const int lengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February is 29 in the table and is cut to 28 in non-leap years: 2024 keeps 29, while 2100
    // (divisible by 100 but not by 400) gets 28.
    if (date.year < 1900 || date.month < 1 || date.month > 12 || date.day < 1) return false;
    const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    const int length = date.month == 2 && !leap ? 28 : lengths[date.month - 1];
    return date.day <= length;
}

std::optional<Date> ParseDate(std::string text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    Date date;
    char monthName[16] = {};
    char separator[2] = {};
    int used = 0;
    // %n stores how many characters were consumed, and the whole text must be used, so trailing
    // characters make a layout fail and the next one is tried.
    if (std::sscanf(text.c_str(), "%2d-%15[A-Za-z]-%4d%n", &date.day, monthName, &date.year,
                    &used) == 3 &&
        static_cast<std::size_t>(used) == text.size()) {
        date.month = MonthOfName(monthName);
        // Month names longer than nine letters are refused even when their first three letters
        // match, so "Marchxxxxx" gives no date.
        if (std::strlen(monthName) > 9) date.month = 0;
    } else if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &date.year, &date.month, &date.day,
                           &used) == 3 &&
               static_cast<std::size_t>(used) == text.size() && text.size() == 10) {
    } else if (std::sscanf(text.c_str(), "%2d%1[/.]%2d%*1[/.]%4d%n", &date.day, separator,
                           &date.month, &date.year, &used) == 4 &&
               static_cast<std::size_t>(used) == text.size()) {
    } else {
        return std::nullopt;
    }
    if (!IsRealDate(date)) return std::nullopt;
    return date;
}

// Days since 1970-01-01 of a calendar date (proleptic Gregorian).
long long DayNumber(const Date& date) {
    // Worked through for 1970-01-01: y=1969, era=4, yearOfEra=369, dayOfYear=306, dayOfEra=135080,
    // and 4*146097+135080-719468 gives 0.
    const int y = date.year - (date.month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<long long>(era) * 146097 + dayOfEra - 719468;
}

}  // namespace

std::optional<long long> CalibrationDays(const std::string& text, std::time_t today) {
    const auto date = ParseDate(text);
    if (!date) return std::nullopt;
    std::tm local{};
    // Today's date is taken in the local time zone, so the day difference follows the computer's
    // calendar, not UTC.
    localtime_r(&today, &local);
    const Date now{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    return DayNumber(*date) - DayNumber(now);
}

std::optional<long long> ClockOffsetSeconds(const instrument::InstrumentTime& clock,
                                            std::time_t readAt) {
    if (!clock.IsValid()) return std::nullopt;
    std::tm local{};
    local.tm_year = clock.year - 1900;
    local.tm_mon = clock.month - 1;
    local.tm_mday = clock.day;
    local.tm_hour = clock.hour;
    local.tm_min = clock.minute;
    // A value of -1 lets mktime decide daylight saving. The seconds stay 0, so the offset also
    // counts the seconds that had passed in the computer's current minute at readAt.
    local.tm_isdst = -1;
    const std::time_t instrument = std::mktime(&local);
    if (instrument == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<long long>(instrument) - static_cast<long long>(readAt);
}

std::string ClockText(const instrument::InstrumentTime& clock) {
    if (!clock.IsValid()) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", clock.year, clock.month, clock.day,
                  clock.hour, clock.minute);
    return text;
}

}  // namespace cli
