// Cell values as text: numbers in their shortest exact form, day numbers as
// ISO 8601 dates and times, and the property dates the filter reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "interface/filter_abi.h"

namespace sdc::host {

// A column as a sheet names it: A to Z, then AA, AB, ...
std::string columnName(uint32_t column);

// Julian day number of 30 December 1899, the day a cell's value 0 stands for.
inline constexpr int64_t kDefaultDateBase = SDC_DATE_BASE_JULIAN;

// Enough for every text below.
inline constexpr size_t kValueTextSize = 40;

// The shortest text that reads back as the same double: 0.1, 3, 1e+100, -0.
// Writes into out (kValueTextSize bytes, of which it may use more than the
// text's length) and returns the length.
size_t formatNumber(char* out, double value);

struct CivilDate {
    int64_t year;
    unsigned month, day;
};
CivilDate civilFromJulianDay(int64_t julianDay);

enum class TemporalKind { Date, Time, DateTime };

// A cell value counted in days from the date base as a day of the calendar
// and the milliseconds into it. Nothing for values not finite or too far
// from the base for any year of four digits (the year is the caller's to check).
struct CivilMoment {
    CivilDate date;
    int64_t millisOfDay;
};
std::optional<CivilMoment> civilMoment(double days, int64_t dateBase = kDefaultDateBase);

// A cell value counted in days from the date base (a Julian day number) as
// the day it falls on and the milliseconds into that day, rounded to the
// millisecond. Nothing for values no four-digit year could hold (not finite,
// or too far from the base).
struct DayAndTime {
    int64_t julianDay;
    int64_t millisOfDay;
};
std::optional<DayAndTime> splitDays(double days, int64_t dateBase = kDefaultDateBase);

// A cell value counted in days from the date base (a Julian day number) as
// ISO 8601: 2003-02-01, 23:24:25 (the time of day only), 2000-01-01T23:24:25.
// Seconds are rounded to milliseconds and show a fraction only when they have
// one. Returns 0, writing nothing, for values no calendar holds (not finite,
// or a year outside 0 to 9999).
size_t formatTemporal(char* out, double days, TemporalKind kind, int64_t dateBase = kDefaultDateBase);

// A property date as the filter reports it, MM/DD/YY, as YYYY-MM-DD; years
// 70 to 99 are 19xx, 00 to 69 are 20xx. Nothing for any other text, nor for
// a day the month does not have (the filter lets 02/30/00 through). Dates
// the filter gives whole (host option 114), 2007-03-20T17:16:44 or
// 2007-03-20, come back as they are.
std::optional<std::string> isoFromPropertyDate(std::string_view text);
bool isIsoPropertyDate(std::string_view text);

} // namespace sdc::host
