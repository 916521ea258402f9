#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "instrument/Replies.h"

// What a fleet keeper checks first about an instrument, worked out from what it answered.
namespace cli {

// Days from `today` (local time) to the calibration date; negative when it is overdue. The
// date as instruments keep it: "31-Mar-2027" (also "31/03/2027", "31.03.2027", "2027-03-31"),
// blanks around it allowed. Nothing when the text is no such date.
std::optional<long long> CalibrationDays(const std::string& text, std::time_t today);

// How far the instrument's clock (kept to the minute) is ahead of the computer's at `readAt`,
// in seconds; negative when it is behind. Nothing for a clock that is no real time.
std::optional<long long> ClockOffsetSeconds(const instrument::InstrumentTime& clock,
                                            std::time_t readAt);

// "2026-12-13T09:10"; empty for a clock that is no real time.
std::string ClockText(const instrument::InstrumentTime& clock);

}  // namespace cli
