// A number format code in a workbook's syntax ("#,##0.00;[Red]-#,##0.00",
// "yyyy-mm-dd", "[hh]:mm:ss.00", "h:mm AM/PM", "# ?/?") read into its
// sections and their parts: what a workbook that spells formats otherwise
// (ODF's number styles) is built from, and what tells a date or a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sdc::conv {

struct FormatPart {
    enum class Kind : uint8_t {
        Literal,    // text shown as it is
        Currency,   // the symbol of a [$SYMBOL-LANG] bracket
        Number,     // digit places: integer, grouping, decimals
        Scientific, // digit places with an exponent
        Fraction,   // an optional whole part, numerator / denominator
        Percent,    // the % that multiplies by 100 (kept with a Number before it)
        TextValue,  // @: the cell's text
        General,    // "General": the number as it comes
        Day,        // d, dd
        DayName,    // ddd (short), dddd (long)
        Month,      // m, mm
        MonthName,  // mmm (short), mmmm (long), mmmmm (the first letter)
        Year,       // yy, yyyy
        Hours,      // h, hh; elapsed with [h]
        Minutes,    // m, mm after hours or before seconds; elapsed with [m]
        Seconds,    // s, ss; elapsed with [s]; decimals for .0 after them
        AmPm,       // AM/PM, A/P
    } kind = Kind::Literal;
    std::string text;      // Literal's text; AmPm as written
    uint8_t width = 0;     // letters of a date or time keyword: 1, 2, 3, 4, 5
    bool elapsed = false;  // [h], [m], [s]
    // Number, Scientific, Fraction
    uint8_t integerDigits = 0;  // 0 places before the point (the least shown)
    uint8_t optionalDigits = 0; // # and ? places before the point
    bool grouping = false;      // a thousands separator among them
    uint8_t scale = 0;          // thousands the number is divided by (trailing commas)
    uint8_t decimals = 0;       // places after the point (also of seconds)
    uint8_t minDecimals = 0;    // of them, those shown as 0 when empty
    uint8_t exponentDigits = 0;
    bool exponentSign = false;  // E+ rather than E-
    uint8_t numeratorDigits = 0, denominatorDigits = 0;
    uint32_t denominator = 0;   // a fixed denominator, 0 when it is places
    bool wholePart = false;     // a fraction with its whole number before it
};

struct FormatSection {
    std::vector<FormatPart> parts;
    std::string colour;          // "Red", as the code names it; empty for none
    std::string condition;       // ">=100", "<0", ...; empty for none
    std::string currency;        // the symbol of a [$SYMBOL-LANG] bracket
    std::string currencyLanguage;// its language, hexadecimal ("407"); may be empty
};

struct NumberFormatParts {
    std::vector<FormatSection> sections;
    bool hasDate = false;    // a day, month, year or weekday
    bool hasTime = false;    // hours, minutes, seconds or AM/PM
    bool hasElapsed = false; // [h], [m] or [s]
    bool isDateOrTime = false;
    size_t firstHour = std::string::npos; // where the first hours keyword starts in the code
    // A code that shows the digits of the first section (its places,
    // grouping, decimals, percent or exponent) and nothing else.
    std::string digitsCode() const;
};

NumberFormatParts numberFormatParts(const std::string& code);

} // namespace sdc::conv
