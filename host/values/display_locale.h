// What a number format's text takes from a language rather than from the
// code: month and day names, the decimal and thousands signs, the words for
// truth values and quarters, and the "system" date and time formats that a
// document's built-in keys stand for. Tables, never the process's locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sdc::host {

struct DisplayLocale {
    uint32_t language;        // 1033, 1036, 1031: the primary language's number
    const char* name;         // "en", "fr", "de"
    const char* months[12];   // UTF-8, January first
    const char* shortMonths[12];
    const char* weekdays[7];  // Sunday first
    const char* shortWeekdays[7];
    const char* decimal;      // the decimal sign
    const char* thousands;    // between groups of three digits
    const char* trueWord;
    const char* falseWord;
    const char* quarterPrefix;   // "Q" of Q1
    const char* quarters[4];     // "1st quarter"
    const char* weekdaySeparator; // what a long date puts after the day's name
    const char* am;              // what AM/PM shows before and after noon
    const char* pm;
    const char* currencyCode;    // CCC
    const char* currencySymbol;
    // Week numbers: the first day of a week (0 Sunday, 1 Monday) and the
    // fewest days of the new year that make its first week.
    uint8_t firstWeekday, daysInFirstWeek;
    // The system's formats, in the program's English keywords.
    const char* shortDate;
    const char* longDate;
    const char* time;         // with seconds
    const char* shortTime;    // without
};

// English (1033), what a host shows without being told otherwise.
const DisplayLocale& englishLocale();

// The locale of a language number (its primary language: 1036, 2060 and
// 3084 are all French), or nothing for a language without tables.
const DisplayLocale* localeOfLanguage(uint32_t language);

// A locale by name: en, fr, de (with or without a region, en-US, fr_FR), or a
// language number such as 1036. Nothing for a name without tables.
const DisplayLocale* localeNamed(std::string_view name);

// The names localeNamed knows, for messages.
const char* knownLocaleNames();

} // namespace sdc::host
