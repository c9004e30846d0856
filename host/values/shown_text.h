// A number as the document shows it: a number format's sub-formats and
// their parts (as the document's format table keeps them, or scanned from a
// code in the program's English keywords) turned into the text a cell with
// that format displays. What the language decides (names, signs, the system
// formats) comes from a DisplayLocale, never from the process's locale.
#pragma once

#include "host/values/display_locale.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sdc::host {

// One part of a sub-format: its kind (FormatPartKind, filter_abi.h) and its
// text, UTF-8.
struct FormatPart {
    uint16_t kind;
    std::string text;
};

// One of a code's sub-formats (its parts between ';'), with the numbers the
// format table keeps of it (kSectionField..., filter_abi.h).
struct FormatSection {
    uint32_t op = 0; // FormatOperator of its condition
    double limit = 0;
    uint16_t type = 0;
    bool thousands = false;
    uint16_t scale = 0, integers = 0, decimals = 0, exponent = 0;
    std::string colour;
    std::vector<FormatPart> parts;
};

// Where the value's day 0 falls, and the language the text is shown in.
struct ShownContext {
    const DisplayLocale& locale;
    int64_t dateBase; // Julian day of day 0
};

// How a sub-format places a value, found once from its parts.
struct SectionLayout {
    enum class Shape : uint8_t { General, Number, Scientific, Fraction, Clock, Literal, Text };
    Shape shape = Shape::General;
    // What each part is in its shape (a Role), by part.
    std::vector<uint8_t> roles;
    uint8_t percent = 0;      // each % multiplies by 100
    uint8_t scale = 0;        // each trailing thousands sign divides by 1000
    bool grouping = false;    // thousands signs between the integer places
    bool exponentSign = false; // E+: the exponent's sign always shown
    bool elapsed = false;     // [H], [M] or [S]: the largest unit counts on past a day
    bool twelveHours = false; // AM/PM or A/P
    bool dated = false;       // a date's fields: without them a time is a duration
    std::string integerPlaces, decimalPlaces, exponentPlaces, numeratorPlaces, denominatorPlaces;
    uint64_t fixedDenominator = 0; // # ?/4
    uint8_t secondDecimals = 0;    // places after the seconds
};

class ShownFormat {
public:
    // The general format: numbers in their shortest form, up to 15 digits.
    ShownFormat() = default;
    // Nothing where a part is of a kind, or in a place, the renderer cannot
    // show (why, when given, says which).
    static std::optional<ShownFormat> fromSections(std::vector<FormatSection> sections, std::string* why = nullptr);
    // A code in the program's English keywords and signs: "#,##0.00",
    // "DD/MM/YYYY", "[HH]:MM:SS", "0.00;[RED]-0.00", "General".
    static std::optional<ShownFormat> fromCode(std::string_view code, std::string* why = nullptr);

    // Appends the text of value (for dates and times a count of days from
    // the context's day 0).
    void render(double value, const ShownContext& context, std::string& out) const;
    // The text of a truth value: the locale's word where the format is the
    // general one, else the number 1 or 0 through it.
    void renderBoolean(bool value, const ShownContext& context, std::string& out) const;

    bool general() const { return sections_.empty(); }
    const std::vector<FormatSection>& sections() const { return sections_; }

private:
    // The sub-format a value takes, and whether its sign is left to the
    // sub-format's own text.
    const FormatSection* choose(double value, const SectionLayout** layout, bool* dropSign) const;

    std::vector<FormatSection> sections_;
    std::vector<SectionLayout> layouts_;
    uint8_t numeric_[4] = {}; // the sub-formats for numbers (all but the text one), in order
    uint8_t numericCount_ = 0;
};

// The general format's text of a number, as render gives it.
void appendGeneral(double value, const DisplayLocale& locale, std::string& out);

} // namespace sdc::host
