#include "host/values/values.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace sdc::host {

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

// "00" to "99", for two digits per division.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[size_t(2 * i)] = char('0' + i / 10);
        pairs[size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return pairs;
}();

// Writes the count last digits of value backwards, ending just before end;
// returns where they begin.
template <class Unsigned>
char* digitsBackwards(char* end, Unsigned value, int count) {
    for (; count >= 2; count -= 2) {
        const Unsigned rest = value / 100;
        end -= 2;
        std::memcpy(end, &kDigitPairs[size_t(value - rest * 100) * 2], 2);
        value = rest;
    }
    if (count) *--end = char('0' + value % 10);
    return end;
}

// The same, in 32 bits where the value fits: most do, and it is cheaper.
char* digitsBackwards(char* end, uint64_t value, int count) {
    if (value <= UINT32_MAX) return digitsBackwards<uint32_t>(end, uint32_t(value), count);
    return digitsBackwards<uint64_t>(end, value, count);
}

// The number of decimal digits of value (> 0).
int decimalLength(uint64_t value) {
    const int estimate = std::bit_width(value) * 1233 >> 12; // log10(2) ~ 1233 / 4096
    return estimate + 1 - (value < kTens[estimate]);
}

// What std::to_chars writes for digits x 10^-decimals (digits > 0, no trailing
// zero when decimals > 0): the shortest of the fixed and scientific forms, the
// fixed one on a tie. Each digit is written once, in its place.
size_t formatDecimal(char* out, bool negative, uint64_t digits, int decimals) {
    const int length = decimalLength(digits);
    int significant = length;
    if (decimals == 0)
        while (significant > 1 && digits % kTens[length - significant + 1] == 0) --significant;
    const int exponent = length - 1 - decimals;
    const int fixedLength = decimals == 0 ? length : (exponent >= 0 ? length + 1 : decimals + 2);
    const int exponentDigits = (exponent >= 100 || exponent <= -100) ? 3 : 2;
    const int scientificLength = significant + (significant > 1 ? 1 : 0) + 2 + exponentDigits;
    char* p = out;
    if (negative) *p++ = '-';
    if (fixedLength <= scientificLength) {
        char* end = p + fixedLength;
        if (decimals == 0) {
            digitsBackwards(end, digits, length);
        } else if (exponent >= 0) {
            // The decimals one by one: dividing by a constant ten is cheap,
            // by a power of ten from the table is not.
            char* q = end;
            uint64_t whole = digits;
            for (int i = 0; i < decimals; ++i) {
                *--q = char('0' + whole % 10);
                whole /= 10;
            }
            *--q = '.';
            digitsBackwards(q, whole, exponent + 1);
        } else {
            char* first = digitsBackwards(end, digits, length);
            while (first > p + 2) *--first = '0';
            p[0] = '0';
            p[1] = '.';
        }
        return size_t(end - out);
    }
    // Scientific: the leading digit, the other significant ones after a point.
    const uint64_t kept = digits / kTens[length - significant];
    if (significant > 1) {
        digitsBackwards(p + significant + 1, kept, significant - 1);
        p[1] = '.';
    }
    p[0] = char('0' + kept / kTens[significant - 1]);
    p += significant + (significant > 1 ? 1 : 0);
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    int e = exponent < 0 ? -exponent : exponent;
    if (exponentDigits == 3) *p++ = char('0' + e / 100);
    *p++ = char('0' + e / 10 % 10);
    *p++ = char('0' + e % 10);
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
            if (double(digits) / kPowersOfTen[decimals] == magnitude && digits > 0)
                return formatDecimal(out, std::signbit(value), uint64_t(digits), decimals);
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
