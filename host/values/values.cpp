#include "host/values/values.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace sdc::host {

std::string columnName(uint32_t column) {
    std::string name;
    for (uint64_t n = uint64_t(column) + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), char('A' + (n - 1) % 26));
    return name;
}

namespace {

constexpr double kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
constexpr int64_t kExactLimit = int64_t(1) << 52; // below it one decimal step is wider than the value's ulp

constexpr uint64_t kTens[] = {1,
                              10,
                              100,
                              1000,
                              10000,
                              100000,
                              1000000,
                              10000000,
                              100000000,
                              1000000000,
                              10000000000,
                              100000000000,
                              1000000000000,
                              10000000000000,
                              100000000000000,
                              1000000000000000,
                              10000000000000000,
                              100000000000000000,
                              1000000000000000000,
                              10000000000000000000u};

// The eight decimal digits of value (below 10^8, with leading zeros) as
// ASCII, the first digit in the lowest byte: the value is split into halves
// of four digits, each half into two of two and each of those into two of
// one, every lane at once in one 64-bit word (a multiplication by a
// reciprocal stands for each division).
uint64_t eightDigits(uint32_t value) {
    const uint64_t halves = value / 10000 | uint64_t(value % 10000) << 32;
    const uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007F0000007Full; // each half / 100
    const uint64_t pairs = hundreds | (halves - hundreds * 100) << 16;
    const uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000Full; // each pair / 10
    const uint64_t digits = tens | (pairs - tens * 10) << 8;
    return digits + 0x3030303030303030ull;
}

// The same for four digits (value below 10^4), in the low four bytes.
uint32_t fourDigits(uint32_t value) {
    const uint32_t pairs = value / 100 | (value % 100) << 16;
    const uint32_t tens = (pairs * 103 >> 10) & 0x000F000Fu; // each pair / 10
    return (tens | (pairs - tens * 10) << 8) + 0x30303030u;
}

// The decimal digits of value (below 10^16) ending at digits[16), with
// leading zeros as far as digits[8), [4) or [0), whichever holds them; then
// sixteen zero bytes, for the copies past the text below.
void sixteenDigits(char* digits, uint64_t value) {
    std::memset(digits + 16, 0, 16);
    if (value < 100000000) {
        const uint64_t low = eightDigits(uint32_t(value));
        std::memcpy(digits + 8, &low, 8);
        return;
    }
    const uint64_t low = eightDigits(uint32_t(value % 100000000));
    std::memcpy(digits + 8, &low, 8);
    const auto high = uint32_t(value / 100000000);
    if (high < 10000) { // most numbers past 10^8 have a few digits more
        const uint32_t four = fourDigits(high);
        std::memcpy(digits + 4, &four, 4);
    } else {
        const uint64_t eight = eightDigits(high);
        std::memcpy(digits, &eight, 8);
    }
}

// The number of decimal digits of value (> 0).
int decimalLength(uint64_t value) {
    const int estimate = std::bit_width(value) * 1233 >> 12; // log10(2) ~ 1233 / 4096
    return estimate + 1 - (value < kTens[estimate]);
}

// digits x 10^-decimals (digits > 0 and below 2^52, no trailing zero when
// decimals > 0) written fixed. With decimals it is always shorter fixed than
// scientific in the range formatNumber gives it (at least 1e-3). Every piece
// is copied whole from the sixteen digits, past its end too: out holds
// kValueTextSize bytes, more than the longest piece needs.
size_t formatFixed(char* out, bool negative, uint64_t digits, int decimals) {
    char all[32]; // the digits, then room for a whole copy past them
    sixteenDigits(all, digits);
    const int length = decimalLength(digits);
    char* p = out;
    if (negative) *p++ = '-';
    if (decimals == 0) {
        std::memcpy(p, all + 16 - length, 16);
        return size_t(p + length - out);
    }
    if (length <= decimals) { // below 1: "0.", the zeros after the point, the digits
        p[0] = '0';
        p[1] = '.';
        std::memcpy(p + 2, all + 16 - decimals, 8);
        return size_t(p + 2 + decimals - out);
    }
    const int whole = length - decimals;
    std::memcpy(p, all + 16 - length, 16);
    p[whole] = '.';
    std::memcpy(p + whole + 1, all + 16 - decimals, 8);
    return size_t(p + length + 1 - out);
}

// A whole number (digits > 0, below 2^52): fixed, unless its trailing zeros
// make the scientific form shorter (1e+14); the fixed one on a tie, as
// std::to_chars.
size_t formatWhole(char* out, bool negative, uint64_t digits) {
    if (digits % 10 != 0) return formatFixed(out, negative, digits, 0);
    const int length = decimalLength(digits);
    int significant = length;
    while (significant > 1 && digits % kTens[length - significant + 1] == 0) --significant;
    const int exponent = length - 1; // below 16 here: two digits after "e+"
    const int scientificLength = significant + (significant > 1 ? 1 : 0) + 4;
    if (length <= scientificLength) return formatFixed(out, negative, digits, 0);
    // Scientific: the leading digit, the other significant ones after a point.
    char all[32];
    sixteenDigits(all, digits);
    char* p = out;
    if (negative) *p++ = '-';
    const char* first = all + 16 - length;
    *p++ = first[0];
    if (significant > 1) {
        *p++ = '.';
        std::memcpy(p, first + 1, size_t(significant - 1));
        p += significant - 1;
    }
    *p++ = 'e';
    *p++ = '+';
    *p++ = char('0' + exponent / 10);
    *p++ = char('0' + exponent % 10);
    return size_t(p - out);
}

} // namespace

size_t formatNumber(char* out, double value) {
    // Most cells hold integers or a few decimals: find the fewest decimals
    // whose value reads back exactly, which is the digits to_chars would
    // choose, and write them without its general search.
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-3 && magnitude < 1e15) {
        for (int decimals = 0; decimals <= 8; ++decimals) {
            const double scaled = magnitude * kPowersOfTen[decimals];
            if (scaled >= double(kExactLimit)) break;
            const auto digits = int64_t(scaled + 0.5);
            if (double(digits) / kPowersOfTen[decimals] == magnitude && digits > 0) {
                const bool negative = std::signbit(value);
                if (decimals == 0) return formatWhole(out, negative, uint64_t(digits));
                return formatFixed(out, negative, uint64_t(digits), decimals);
            }
        }
    }
    const auto result = std::to_chars(out, out + kValueTextSize, value);
    return static_cast<size_t>(result.ptr - out);
}

CivilDate civilFromJulianDay(int64_t jd) {
    // Richards' algorithm for the proleptic Gregorian calendar, with floor
    // division so that days before the era work too.
    auto floorDiv = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
    const int64_t f = jd + 1401 + floorDiv(floorDiv(4 * jd + 274277, 146097) * 3, 4) - 38;
    const int64_t e = 4 * f + 3;
    const int64_t g = floorDiv(e - 1461 * floorDiv(e, 1461), 4);
    const int64_t h = 5 * g + 2;
    const int64_t day = floorDiv(h - 153 * floorDiv(h, 153), 5) + 1;
    const int64_t month = (floorDiv(h, 153) + 2) % 12 + 1;
    const int64_t year = floorDiv(e, 1461) - 4716 + floorDiv(12 + 2 - month, 12);
    return {year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
}

namespace {

char* digits(char* out, int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

} // namespace

std::optional<DayAndTime> splitDays(double days, int64_t dateBase) {
    // Beyond this no year has four digits; checked before any conversion.
    if (!std::isfinite(days) || std::fabs(days) > 4.0e6) return std::nullopt;
    constexpr int64_t kMillisPerDay = 86'400'000;
    const int64_t millis = static_cast<int64_t>(std::llround(days * kMillisPerDay));
    int64_t day = millis / kMillisPerDay;
    int64_t ofDay = millis % kMillisPerDay;
    if (ofDay < 0) {
        ofDay += kMillisPerDay;
        --day;
    }
    return DayAndTime{dateBase + day, ofDay};
}

size_t formatTemporal(char* out, double days, TemporalKind kind, int64_t dateBase) {
    const std::optional<DayAndTime> split = splitDays(days, dateBase);
    if (!split) return 0;
    const int64_t ofDay = split->millisOfDay;
    char* p = out;
    if (kind != TemporalKind::Time) {
        const CivilDate date = civilFromJulianDay(split->julianDay);
        if (date.year < 0 || date.year > 9999) return 0;
        p = digits(p, date.year, 4);
        *p++ = '-';
        p = digits(p, date.month, 2);
        *p++ = '-';
        p = digits(p, date.day, 2);
        if (kind == TemporalKind::Date) return static_cast<size_t>(p - out);
        *p++ = 'T';
    }
    p = digits(p, ofDay / 3'600'000, 2);
    *p++ = ':';
    p = digits(p, ofDay / 60'000 % 60, 2);
    *p++ = ':';
    p = digits(p, ofDay / 1000 % 60, 2);
    if (const int64_t ms = ofDay % 1000) {
        *p++ = '.';
        p = digits(p, ms, 3);
        while (p[-1] == '0') --p;
    }
    return static_cast<size_t>(p - out);
}

bool isIsoPropertyDate(std::string_view text) {
    // YYYY-MM-DD, then THH:MM:SS: the filter has checked the values.
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != 10 && text.size() != kShape.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
    }
    return true;
}

std::optional<std::string> isoFromPropertyDate(std::string_view text) {
    auto two = [&](size_t at) -> int {
        const char a = text[at], b = text[at + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
        return (a - '0') * 10 + (b - '0');
    };
    if (isIsoPropertyDate(text)) return std::string(text);
    if (text.size() != 8 || text[2] != '/' || text[5] != '/') return std::nullopt;
    const int month = two(0), day = two(3), year = two(6);
    if (month < 1 || month > 12 || day < 1 || year < 0) return std::nullopt;
    const int fullYear = (year >= 70 ? 1900 : 2000) + year;
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = fullYear % 4 == 0 && (fullYear % 100 != 0 || fullYear % 400 == 0);
    if (day > kMonthDays[month - 1] + (month == 2 && leap)) return std::nullopt;
    char out[11];
    char* p = digits(out, fullYear, 4);
    *p++ = '-';
    p = digits(p, month, 2);
    *p++ = '-';
    digits(p, day, 2);
    return std::string(out, 10);
}

} // namespace sdc::host
