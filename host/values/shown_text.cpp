#include "host/values/shown_text.h"

#include "host/values/values.h"
#include "interface/filter_abi.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace sdc::host {
namespace {

using Shape = SectionLayout::Shape;

// What a part is in its sub-format's shape.
enum Role : uint8_t {
    kSkip,           // syntax only: a currency bracket, [ ] around elapsed time
    kLiteral,        // its text as it is
    kIntegerDigits,  // places before the decimal sign
    kGroupSign,      // a thousands sign between them
    kScaleSign,      // a thousands sign after them: divides by 1000
    kDecimalSign,
    kDecimalDigits,
    kExponentSign,   // E+ E-
    kExponentDigits,
    kFractionBlank,  // the blank between the whole part and the fraction
    kTrailingBlank,  // the blank after a fraction: shown as nothing
    kNumerator,
    kSlash,
    kDenominator,
    kGeneralWord,    // the general format, inside a sub-format's text
    kKeyword,        // a date or time field
    kHundredthsSign, // the decimal sign before the fractions of a second
    kSecondDigits,   // those places
    kTextSign,       // @
    kBlank,          // _x: one space
    kFill,           // *x: x once
    kCurrencyCode,   // CCC
};

// ---- Decimal digits -------------------------------------------------------

// A number's decimal digits: value = 0.d1d2... x 10^exponent, no trailing
// zeros; count 0 for zero.
struct Decimal {
    char digits[24];
    int count = 0;
    int exponent = 0;
};

// Doubles show at most this many significant digits, but for whole
// numbers below 2^53, which are exact and keep every digit.
constexpr int kShownDigits = 15;
constexpr double kExactIntegers = 9007199254740992.0;

// The shortest digits that read back as the double, rounded half away from
// zero to kShownDigits: 2.675 is 2675 here, never its binary 2.67499...
Decimal decimalOf(double x) {
    Decimal d;
    x = std::fabs(x);
    if (x == 0 || !std::isfinite(x)) return d;
    char text[64];
    if (x >= 1e15 && x < kExactIntegers && x == std::floor(x)) {
        // Whole numbers of 16 digits keep them all, as the display shows
        // them; one with a fraction shows 15 digits like any other.
        const auto r = std::to_chars(text, text + sizeof text, uint64_t(x));
        const int count = std::min(int(r.ptr - text), int(sizeof d.digits));
        for (int i = 0; i < count; ++i) d.digits[i] = text[i];
        d.exponent = count;
        d.count = count;
        while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
        return d;
    }
    const auto r = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific);
    const char* p = text;
    const char* end = r.ptr;
    int count = 0;
    for (; p < end && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') d.digits[count++] = *p;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    d.exponent = exponent + 1;
    if (count > kShownDigits) {
        const bool up = d.digits[kShownDigits] >= '5';
        count = kShownDigits;
        if (up) {
            int i = count - 1;
            while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
            if (i >= 0) {
                ++d.digits[i];
            } else {
                d.digits[0] = '1';
                count = 1;
                ++d.exponent;
            }
        }
    }
    while (count > 0 && d.digits[count - 1] == '0') --count;
    d.count = count;
    return d;
}

// The digits of the decimal rounded half away from zero to places decimals:
// the whole part without leading zeros (empty for 0) and exactly places
// decimals.
void fixedDigits(const Decimal& d, int places, std::string& whole, std::string& fraction) {
    whole.clear();
    fraction.clear();
    std::string kept;
    const int keep = d.count == 0 ? 0 : d.exponent + places;
    if (keep > 0) {
        kept.reserve(size_t(keep) + 1);
        for (int i = 0; i < keep; ++i) kept += i < d.count ? d.digits[i] : '0';
    }
    const bool up = d.count > 0 && keep >= 0 && keep < d.count && d.digits[keep] >= '5';
    if (up) {
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[size_t(i)] == '9') kept[size_t(i--)] = '0';
        if (i >= 0) ++kept[size_t(i)];
        else kept.insert(kept.begin(), '1');
    }
    if (int(kept.size()) < places) kept.insert(0, size_t(places) - kept.size(), '0');
    whole = kept.substr(0, kept.size() - size_t(places));
    fraction = kept.substr(kept.size() - size_t(places));
    const size_t nonZero = whole.find_first_not_of('0');
    whole.erase(0, nonZero == std::string::npos ? whole.size() : nonZero);
}

bool allZero(const std::string& s) { return s.find_first_not_of('0') == std::string::npos; }

void appendExponent(int exponent, bool alwaysSign, size_t minDigits, std::string& out) {
    if (exponent < 0) out += '-';
    else if (alwaysSign) out += '+';
    const std::string digits = std::to_string(exponent < 0 ? -int64_t(exponent) : int64_t(exponent));
    if (digits.size() < minDigits) out.append(minDigits - digits.size(), '0');
    out += digits;
}

// ---- Calendar -------------------------------------------------------------

// A value's day and time of day, rounded to the places the format shows of
// the seconds, and the totals elapsed time counts.
struct Moment {
    CivilDate date{};
    int64_t julianDay = 0;
    int64_t hour = 0, minute = 0, second = 0, fraction = 0; // fraction: of a second, in units of the places shown
    int64_t totalHours = 0, totalMinutes = 0, totalSeconds = 0;
};

int64_t floorDivide(int64_t p, int64_t q) { return p / q - ((p % q != 0) && ((p < 0) != (q < 0))); }

// The Gregorian calendar began on 15 October 1582 (Julian day 2299161);
// the days before it are dates of the Julian calendar, as the display
// shows them (the day before is 4 October 1582). Years count from 0 before
// year 1; the display has no year 0 and shows 0 as -1, -1 as -2.
constexpr int64_t kGregorianStart = 2299161;

CivilDate calendarDateOf(int64_t julianDay) {
    if (julianDay >= kGregorianStart) return civilFromJulianDay(julianDay);
    const int64_t c = julianDay + 32082;
    const int64_t d = floorDivide(4 * c + 3, 1461);
    const int64_t e = c - floorDivide(1461 * d, 4);
    const int64_t m = floorDivide(5 * e + 2, 153);
    return CivilDate{d - 4800 + m / 10, unsigned(m + 3 - 12 * (m / 10)), unsigned(e - floorDivide(153 * m + 2, 5) + 1)};
}

// A value's day and time of day, rounded to the places the format shows of
// the seconds, and the totals elapsed time counts. A date needs a year the
// calendar can show; a time alone takes any count of days.
bool momentOf(double days, int64_t dateBase, uint8_t places, bool dated, Moment& m) {
    if (!std::isfinite(days) || std::fabs(days) > (dated ? 3.0e6 : 1.0e12)) return false;
    int64_t perSecond = 1;
    for (uint8_t i = 0; i < places; ++i) perSecond *= 10;
    const int64_t perDay = 86400 * perSecond;
    // The day, then the time of day within it, so that no count of days
    // and places of seconds together overflows.
    const double whole = std::floor(days);
    int64_t day = int64_t(whole);
    int64_t within = int64_t(std::floor((days - whole) * double(perDay) + 0.5));
    if (within >= perDay) {
        within -= perDay;
        ++day;
    }
    m.julianDay = dateBase + day;
    if (dated) m.date = calendarDateOf(m.julianDay);
    m.fraction = within % perSecond;
    const int64_t seconds = within / perSecond;
    m.hour = seconds / 3600;
    m.minute = seconds / 60 % 60;
    m.second = seconds % 60;
    m.totalSeconds = day * 86400 + seconds;
    m.totalMinutes = floorDivide(m.totalSeconds, 60);
    m.totalHours = floorDivide(m.totalSeconds, 3600);
    return true;
}

// Weekday from 0 (Sunday) of a Julian day number: day 0 was a Monday.
int weekdayOf(int64_t julianDay) { return int(((julianDay + 1) % 7 + 7) % 7); }

// The Julian day of a date of the calendar the display uses (the Julian
// one before 15 October 1582).
int64_t julianDayOf(int64_t year, unsigned month, unsigned day) {
    const int64_t a = (14 - int64_t(month)) / 12;
    const int64_t y = year + 4800 - a;
    const int64_t m = int64_t(month) + 12 * a - 3;
    const int64_t gregorian =
        int64_t(day) + floorDivide(153 * m + 2, 5) + 365 * y + floorDivide(y, 4) - floorDivide(y, 100) + floorDivide(y, 400) - 32045;
    if (gregorian >= kGregorianStart) return gregorian;
    return int64_t(day) + floorDivide(153 * m + 2, 5) + 365 * y + floorDivide(y, 4) - 32083;
}

// The week of the year: weeks begin on the locale's first weekday, and the
// first week is the one with at least its fewest days of the new year.
int64_t weekOfYear(const Moment& m, const DisplayLocale& locale) {
    auto firstWeekStart = [&](int64_t year) {
        const int64_t jan1 = julianDayOf(year, 1, 1);
        const int offset = (weekdayOf(jan1) - locale.firstWeekday + 7) % 7; // days of the old week before Jan 1
        int64_t start = jan1 - offset;
        if (7 - offset < locale.daysInFirstWeek) start += 7;
        return start;
    };
    int64_t year = m.date.year;
    int64_t start = firstWeekStart(year);
    if (m.julianDay < start) start = firstWeekStart(--year);
    else if (m.julianDay >= firstWeekStart(year + 1)) start = firstWeekStart(++year);
    return (m.julianDay - start) / 7 + 1;
}

void appendPadded(int64_t n, size_t width, std::string& out) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, n < 0 ? -n : n);
    const auto length = size_t(r.ptr - digits);
    if (n < 0) out += '-';
    if (length < width) out.append(width - length, '0');
    out.append(digits, length);
}

bool isClockKeyword(uint16_t kind) {
    switch (kind) {
    case kFormatPartAmPm:
    case kFormatPartShortAmPm:
    case kFormatPartMinute:
    case kFormatPartMinute2:
    case kFormatPartMonth:
    case kFormatPartMonth2:
    case kFormatPartMonthShortName:
    case kFormatPartMonthName:
    case kFormatPartHour:
    case kFormatPartHour2:
    case kFormatPartSecond:
    case kFormatPartSecond2:
    case kFormatPartQuarter:
    case kFormatPartQuarterName:
    case kFormatPartDay:
    case kFormatPartDay2:
    case kFormatPartYear2:
    case kFormatPartYear:
    case kFormatPartWeekdayShortName:
    case kFormatPartWeekdayNameAndSeparator:
    case kFormatPartWeekdayName:
    case kFormatPartWeekOfYear: return true;
    default: return false;
    }
}

bool isTimeKeyword(uint16_t kind) {
    return kind == kFormatPartMinute || kind == kFormatPartMinute2 || kind == kFormatPartHour || kind == kFormatPartHour2 ||
           kind == kFormatPartSecond || kind == kFormatPartSecond2 || kind == kFormatPartAmPm ||
           kind == kFormatPartShortAmPm;
}

bool placeholders(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0#?") == std::string::npos;
}

// ---- Layouts ----------------------------------------------------------------

bool fail(std::string* why, std::string message) {
    if (why) *why = std::move(message);
    return false;
}

bool layoutOf(const FormatSection& s, SectionLayout& l, std::string* why) {
    const auto& parts = s.parts;
    l.roles.assign(parts.size(), kLiteral);
    bool clock = false, exponent = false, slash = false, general = false, digits = false, text = false;
    for (const FormatPart& p : parts) {
        if (isClockKeyword(p.kind)) clock = true;
        else if (p.kind == kFormatPartExponent) exponent = true;
        else if (p.kind == kFormatPartSlash) slash = true;
        else if (p.kind == kFormatPartGeneral) general = true;
        else if (p.kind == kFormatPartDigits) digits = true;
        else if (p.kind == kFormatPartSymbol && p.text == "@") text = true;
        else if (p.kind == kFormatPartCalendar || p.kind == kFormatPartCalendarBracket)
            return fail(why, "a calendar of its own");
    }
    l.shape = clock     ? Shape::Clock
              : text    ? Shape::Text
              : exponent ? Shape::Scientific
              : slash   ? Shape::Fraction
              : general ? Shape::General
              : digits  ? Shape::Number
                        : Shape::Literal;
    if (l.shape == Shape::Clock) {
        bool afterSeconds = false;
        for (size_t i = 0; i < parts.size(); ++i) {
            const FormatPart& p = parts[i];
            uint8_t& role = l.roles[i];
            if (isClockKeyword(p.kind)) {
                role = kKeyword;
                if (p.kind == kFormatPartAmPm || p.kind == kFormatPartShortAmPm) l.twelveHours = true;
                if (!isTimeKeyword(p.kind)) l.dated = true;
            } else if (p.kind == kFormatPartSymbol) {
                if (p.text != "[" && p.text != "]") return fail(why, "'" + p.text + "' in a date or time");
                role = kSkip;
                if (p.text == "[") l.elapsed = true;
            } else if (p.kind == kFormatPartTimeHundredths) {
                role = kHundredthsSign;
                afterSeconds = true;
            } else if (p.kind == kFormatPartDigits) {
                if (!afterSeconds || p.text.find_first_not_of('0') != std::string::npos)
                    return fail(why, "digit places in a date or time");
                role = kSecondDigits;
                l.secondDecimals = uint8_t(std::min<size_t>(9, l.secondDecimals + p.text.size()));
            } else if (p.kind == kFormatPartText || p.kind == kFormatPartDateSeparator ||
                       p.kind == kFormatPartTimeSeparator) {
                role = kLiteral;
            } else if (p.kind == kFormatPartRaw) {
                role = kSkip;
            } else if (p.kind == kFormatPartBlankWidth) {
                role = kBlank;
            } else if (p.kind == kFormatPartFill) {
                role = kFill;
            } else if (p.kind == kFormatPartCurrencyCode) {
                role = kCurrencyCode;
            } else {
                return fail(why, "a part of kind " + std::to_string(p.kind) + " in a date or time");
            }
        }
        return true;
    }
    // Numbers, fractions, the general format, texts and literals.
    enum Phase { kWhole, kDecimals, kExponent, kNumeratorPhase, kDenominatorPhase, kAfter } phase = kWhole;
    for (size_t i = 0; i < parts.size(); ++i) {
        const FormatPart& p = parts[i];
        uint8_t& role = l.roles[i];
        switch (p.kind) {
        case kFormatPartDigits:
            if (phase == kDenominatorPhase && !p.text.empty() && p.text[0] >= '1' && p.text[0] <= '9' &&
                p.text.find_first_not_of("0123456789") == std::string::npos) {
                l.fixedDenominator = std::stoull(p.text.substr(0, 12));
                role = kDenominator;
                break;
            }
            if (!placeholders(p.text)) {
                // "--" in place of the decimals: shown as written where the
                // decimals are all zero, else the digits.
                if (phase == kDecimals && p.text.find_first_not_of('-') == std::string::npos) {
                    role = kDecimalDigits;
                    l.decimalPlaces += std::string(p.text.size(), '0');
                    break;
                }
                return fail(why, "digit places '" + p.text + "'");
            }
            switch (phase) {
            case kWhole: role = kIntegerDigits; l.integerPlaces += p.text; break;
            case kDecimals: role = kDecimalDigits; l.decimalPlaces += p.text; break;
            case kExponent: role = kExponentDigits; l.exponentPlaces += p.text; break;
            case kNumeratorPhase: role = kNumerator; l.numeratorPlaces += p.text; break;
            case kDenominatorPhase: role = kDenominator; l.denominatorPlaces += p.text; break;
            case kAfter: return fail(why, "digit places after a fraction");
            }
            break;
        case kFormatPartDecimal:
            if (phase != kWhole || l.shape == Shape::Fraction) return fail(why, "a decimal sign out of place");
            role = kDecimalSign;
            phase = kDecimals;
            break;
        case kFormatPartThousands: role = phase == kWhole ? kGroupSign : kScaleSign; break;
        case kFormatPartExponent:
            if (phase == kExponent || p.text.size() < 2) return fail(why, "an exponent out of place");
            role = kExponentSign;
            l.exponentSign = p.text[1] == '+';
            phase = kExponent;
            break;
        case kFormatPartFractionBlank:
            if (phase == kWhole && l.shape == Shape::Fraction) {
                role = kFractionBlank;
                phase = kNumeratorPhase;
            } else {
                role = kTrailingBlank;
            }
            break;
        case kFormatPartSlash:
            if (phase == kWhole) {
                // No whole part: the places so far are the numerator's.
                for (size_t j = 0; j < i; ++j)
                    if (l.roles[j] == kIntegerDigits) l.roles[j] = kNumerator;
                l.numeratorPlaces = l.integerPlaces;
                l.integerPlaces.clear();
            } else if (phase != kNumeratorPhase) {
                return fail(why, "a fraction's slash out of place");
            }
            role = kSlash;
            phase = kDenominatorPhase;
            break;
        case kFormatPartGeneral: role = kGeneralWord; break;
        case kFormatPartSymbol:
            if (p.text == "@") role = kTextSign;
            else role = kSkip;
            break;
        case kFormatPartRaw: role = kSkip; break;
        case kFormatPartBlankWidth: role = kBlank; break;
        case kFormatPartFill: role = kFill; break;
        case kFormatPartCurrencyCode: role = kCurrencyCode; break;
        case kFormatPartText:
        case kFormatPartDateSeparator:
        case kFormatPartTimeSeparator: role = kLiteral; break;
        default: return fail(why, "a part of kind " + std::to_string(p.kind) + " in a number");
        }
        if (phase == kDenominatorPhase && role == kLiteral && l.denominatorPlaces.empty() && l.fixedDenominator == 0 &&
            !p.text.empty() && p.text[0] >= '1' && p.text[0] <= '9' &&
            p.text.find_first_not_of("0123456789") == std::string::npos) {
            l.fixedDenominator = std::stoull(p.text.substr(0, 12));
            role = kDenominator;
        }
        if (phase == kDenominatorPhase && role != kDenominator && role != kSlash && role != kSkip) phase = kAfter;
    }
    // A thousands sign is a group sign only with whole places after it.
    bool placesAfter = false;
    for (size_t i = parts.size(); i-- > 0;) {
        if (l.roles[i] == kIntegerDigits) placesAfter = true;
        else if (l.roles[i] == kDecimalSign || l.roles[i] == kExponentSign) placesAfter = false;
        if (l.roles[i] == kGroupSign && !placesAfter) l.roles[i] = kScaleSign;
    }
    for (uint8_t role : l.roles) {
        if (role == kGroupSign) l.grouping = true;
        if (role == kScaleSign) ++l.scale;
    }
    if (l.shape == Shape::Number || l.shape == Shape::Scientific || l.shape == Shape::Fraction) {
        if (l.scale == 0) l.scale = uint8_t(std::min<uint16_t>(s.scale, 5));
        if (!l.grouping && s.thousands && l.shape != Shape::Scientific) l.grouping = true;
        if (s.type & 128)
            for (size_t i = 0; i < parts.size(); ++i)
                if (l.roles[i] == kLiteral && parts[i].kind == kFormatPartText)
                    l.percent = uint8_t(std::min<size_t>(3, l.percent + std::count(parts[i].text.begin(), parts[i].text.end(), '%')));
    }
    if (l.shape == Shape::Fraction && l.denominatorPlaces.empty() && l.fixedDenominator == 0)
        return fail(why, "a fraction without a denominator");
    if (l.shape == Shape::Fraction && l.numeratorPlaces.empty()) return fail(why, "a fraction without a numerator");
    return true;
}

// ---- Numbers ----------------------------------------------------------------

struct Sink {
    const SectionLayout& layout;
    const FormatSection& section;
    const DisplayLocale& locale;
    std::string& out;

    // Every part but those of the number, whose text put gives.
    template <class Put>
    void walk(Put&& put) {
        for (size_t i = 0; i < section.parts.size(); ++i) {
            const uint8_t role = layout.roles[i];
            const std::string& text = section.parts[i].text;
            switch (role) {
            case kSkip:
            case kTrailingBlank:
            case kTextSign:
            case kGroupSign:
            case kScaleSign: break;
            case kLiteral: out += text; break;
            case kBlank: out += ' '; break;
            case kFill: out.append(text.size() > 1 && text[0] == '*' ? text.substr(1) : text); break;
            case kCurrencyCode: out += locale.currencyCode; break;
            default: put(i, role); break;
            }
        }
    }
};

// The text of the whole places: the digits placed from the right, the
// first place taking those beyond; 0 shows a zero where there is no digit,
// ? a space, # nothing. With grouping, a thousands sign between each three
// digits shown. Each place's text runs from starts[i] to starts[i + 1].
struct WholeText {
    std::string text;
    std::vector<uint32_t> starts;
};

// Made anew for each value, without taking memory once it has grown.
WholeText& wholePlaces(const std::string& places, const std::string& digits, bool grouping,
                       const DisplayLocale& locale) {
    thread_local WholeText w;
    const size_t n = places.size();
    std::string& reversed = w.text; // built from the right
    reversed.clear();
    w.starts.assign(n + 1, 0);
    const std::string_view separator = locale.thousands;
    size_t k = digits.size(), seen = 0;
    auto put = [&](char c) {
        if (grouping && seen > 0 && seen % 3 == 0 && (c == ' ' || (c >= '0' && c <= '9'))) {
            if (c == ' ') reversed += ' ';
            else reversed.append(separator.rbegin(), separator.rend());
        }
        if (c >= '0' && c <= '9') ++seen;
        reversed += c;
    };
    for (size_t i = n; i-- > 0;) {
        w.starts[i + 1] = uint32_t(reversed.size()); // from the right, turned round below
        if (k > 0) put(digits[--k]);
        else if (places[i] == '0') put('0');
        else if (places[i] == '?') put(' ');
        if (i == 0)
            while (k > 0) put(digits[--k]);
    }
    const auto total = uint32_t(reversed.size());
    w.starts[0] = total;
    std::reverse(reversed.begin(), reversed.end());
    for (uint32_t& at : w.starts) at = total - at;
    return w;
}

// The decimal places' text: 0 shows its digit, # drops a trailing zero, ?
// shows it as a space.
std::string decimalText(const std::string& places, std::string digits) {
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '0' || places[i] == '0') break;
        digits[i] = places[i] == '?' ? ' ' : '\0';
    }
    digits.erase(std::remove(digits.begin(), digits.end(), '\0'), digits.end());
    return digits;
}

// Hands each place its text, part by part.
struct PlaceCursor {
    const WholeText& whole;
    size_t next = 0;
    void put(size_t count, std::string& out) {
        const size_t places = whole.starts.size() - 1;
        const size_t last = std::min(places, next + count);
        if (last > next) out.append(whole.text, whole.starts[next], whole.starts[last] - whole.starts[next]);
        next = last;
    }
};

void renderNumber(double magnitude, const SectionLayout& l, const FormatSection& s, const DisplayLocale& locale,
                  bool negative, std::string& out) {
    const Decimal d = decimalOf(magnitude);
    std::string whole, fraction;
    fixedDigits(d, int(l.decimalPlaces.size()), whole, fraction);
    if (negative && whole.empty() && allZero(fraction)) negative = false; // -0.001 as 0.00
    if (negative) out += '-';
    const WholeText& cells = wholePlaces(l.integerPlaces, whole, l.grouping, locale);
    const std::string decimals = decimalText(l.decimalPlaces, fraction);
    const bool showsDecimals = !decimals.empty() || l.decimalPlaces.find('-') != std::string::npos;
    PlaceCursor wholeCursor{cells};
    size_t decimalAt = 0;
    Sink sink{l, s, locale, out};
    sink.walk([&](size_t i, uint8_t role) {
        const std::string& text = s.parts[i].text;
        switch (role) {
        case kIntegerDigits: wholeCursor.put(text.size(), out); break;
        case kDecimalSign: // no decimal shown: no decimal sign (0. and #.## of 12 are 12)
            if (showsDecimals) out += locale.decimal;
            break;
        case kDecimalDigits: {
            const size_t take = std::min(text.size(), decimals.size() - std::min(decimals.size(), decimalAt));
            if (text[0] == '-' && allZero(fraction)) out += text;
            else out.append(decimals, decimalAt, take);
            decimalAt += text.size();
            break;
        }
        case kGeneralWord: appendGeneral(magnitude, locale, out); break;
        default: break;
        }
    });
}

void renderScientific(double magnitude, const SectionLayout& l, const FormatSection& s, const DisplayLocale& locale,
                      bool negative, std::string& out) {
    const int wholePlacesCount = std::max<int>(1, int(l.integerPlaces.size()));
    const int places = int(l.decimalPlaces.size());
    const Decimal d = decimalOf(magnitude);
    // The exponent: with several whole places, a multiple of their count
    // (000.0E+0 of 1234.5 is 001.2E+3), else the first digit's.
    auto exponentFor = [&](int leading) { // leading: the power of ten of the first digit
        const int q = leading >= 0 ? leading / wholePlacesCount : -((-leading + wholePlacesCount - 1) / wholePlacesCount);
        return q * wholePlacesCount;
    };
    std::string whole, fraction;
    int exponent = 0;
    if (d.count != 0) {
        exponent = exponentFor(d.exponent - 1);
        Decimal shifted = d;
        shifted.exponent = d.exponent - exponent;
        fixedDigits(shifted, places, whole, fraction);
        if (int(whole.size()) > wholePlacesCount) { // rounding reached the next power of ten
            exponent = exponentFor(d.exponent);
            shifted.exponent = d.exponent - exponent;
            fixedDigits(shifted, places, whole, fraction);
        }
    } else {
        fraction.assign(size_t(places), '0');
    }
    if (negative) out += '-';
    const WholeText& cells = wholePlaces(l.integerPlaces, whole, l.grouping, locale);
    const std::string decimals = decimalText(l.decimalPlaces, fraction);
    const bool showsDecimals = !decimals.empty();
    PlaceCursor wholeCursor{cells};
    size_t decimalAt = 0;
    bool exponentWritten = false;
    Sink sink{l, s, locale, out};
    sink.walk([&](size_t i, uint8_t role) {
        const std::string& text = s.parts[i].text;
        switch (role) {
        case kIntegerDigits: wholeCursor.put(text.size(), out); break;
        case kDecimalSign: // no decimal shown: no decimal sign (0. and #.## of 12 are 12)
            if (showsDecimals) out += locale.decimal;
            break;
        case kDecimalDigits: {
            const size_t take = std::min(text.size(), decimals.size() - std::min(decimals.size(), decimalAt));
            out.append(decimals, decimalAt, take);
            decimalAt += text.size();
            break;
        }
        case kExponentSign: out += text[0] == 'e' ? 'e' : 'E'; break;
        case kExponentDigits:
            // The exponent whole at its first places: 0 pads, # does not.
            if (!exponentWritten)
                appendExponent(exponent, l.exponentSign,
                               size_t(std::count(l.exponentPlaces.begin(), l.exponentPlaces.end(), '0')), out);
            exponentWritten = true;
            break;
        default: break;
        }
    });
}

// ---- Fractions ----------------------------------------------------------------

// The whole part of a decimal as digits, without leading zeros ("" for
// less than 1), and what is left below 1.
void splitWhole(const Decimal& d, std::string& whole, Decimal& rest) {
    whole.clear();
    rest = d;
    if (d.count == 0 || d.exponent <= 0) return;
    const int wholeDigits = std::min(d.exponent, d.count);
    whole.assign(d.digits, size_t(wholeDigits));
    whole.append(size_t(d.exponent - wholeDigits), '0');
    rest.count = d.count - wholeDigits;
    std::memmove(rest.digits, d.digits + wholeDigits, size_t(rest.count));
    rest.exponent = 0;
    while (rest.count > 0 && rest.digits[0] == '0') {
        std::memmove(rest.digits, rest.digits + 1, size_t(--rest.count));
        --rest.exponent;
    }
}

// Digits times a small number, and digits plus one.
std::string multiplied(const std::string& digits, uint64_t by) {
    std::string out;
    unsigned __int128 carry = 0;
    for (size_t i = digits.size(); i-- > 0;) {
        const unsigned __int128 v = (unsigned __int128)(digits[i] - '0') * by + carry;
        out += char('0' + int(v % 10));
        carry = v / 10;
    }
    for (; carry != 0; carry /= 10) out += char('0' + int(carry % 10));
    while (out.size() > 1 && out.back() == '0') out.pop_back();
    std::reverse(out.begin(), out.end());
    return out == "0" ? std::string() : out;
}

std::string digitsOf(unsigned __int128 n) {
    std::string out;
    for (; n != 0; n /= 10) out += char('0' + int(n % 10));
    std::reverse(out.begin(), out.end());
    return out;
}

void incremented(std::string& digits) {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) digits.insert(digits.begin(), '1');
    else ++digits[i - 1];
}

// A decimal below 1e18 as n / 10^scale; false when it is too small for
// any denominator shown to give it a numerator (below 1e-30).
bool ratioOf(const Decimal& d, unsigned __int128& n, int& scale) {
    n = 0;
    for (int i = 0; i < d.count; ++i) n = n * 10 + unsigned(d.digits[i] - '0');
    scale = d.count - d.exponent;
    for (; scale < 0; ++scale) n *= 10;
    return d.count == 0 || scale <= 30;
}

unsigned __int128 powerOfTen(int n) {
    unsigned __int128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// The numerator of x (below 1) over a denominator of its own: the nearest,
// the smaller of two as near.
uint64_t numeratorOver(const Decimal& x, uint64_t q) {
    unsigned __int128 n;
    int scale;
    if (x.count == 0 || !ratioOf(x, n, scale)) return 0;
    const unsigned __int128 m = powerOfTen(scale), product = n * q;
    uint64_t p = uint64_t(product / m);
    if ((product % m) * 2 > m) ++p;
    return p;
}

// The best fraction p/q of x (below 1e15) with q at most most: continued
// fractions and their semi-convergents, on the decimal digits of x so that
// 0.5678 is 2839/5000 and no binary neighbour.
void bestFraction(const Decimal& d, uint64_t most, uint64_t& p, uint64_t& q) {
    p = 0;
    q = 1;
    unsigned __int128 n;
    int scale;
    if (d.count == 0 || !ratioOf(d, n, scale)) return;
    const unsigned __int128 m = powerOfTen(scale);
    // Convergents h/k of n/m.
    unsigned __int128 h0 = 0, h1 = 1, k0 = 1, k1 = 0;
    unsigned __int128 a = n, b = m;
    while (b != 0) {
        const unsigned __int128 t = a / b;
        const unsigned __int128 h2 = t * h1 + h0, k2 = t * k1 + k0;
        if (k2 > most) {
            // The largest semi-convergent within the bound, if closer.
            const unsigned __int128 s = (most - k0) / k1;
            const unsigned __int128 hs = s * h1 + h0, ks = s * k1 + k0;
            auto distance = [&](unsigned __int128 hh, unsigned __int128 kk) {
                const unsigned __int128 left = n * kk, right = hh * m;
                return left > right ? left - right : right - left; // over m * kk
            };
            const unsigned __int128 ds = distance(hs, ks) * k1, d1 = distance(h1, k1) * ks;
            if (s > 0 && ds < d1) {
                p = uint64_t(hs);
                q = uint64_t(ks);
            } else {
                p = uint64_t(h1);
                q = uint64_t(k1);
            }
            return;
        }
        h0 = h1;
        h1 = h2;
        k0 = k1;
        k1 = k2;
        const unsigned __int128 r = a - t * b;
        a = b;
        b = r;
    }
    p = uint64_t(h1);
    q = uint64_t(k1);
}

// A fraction's whole part and numerator as digits ("" for 0) and its
// denominator. With whole places the numerator is below the denominator;
// without them the whole number is in the numerator.
struct FractionDigits {
    std::string whole, numerator;
    uint64_t denominator = 1;
};

FractionDigits fractionOf(double magnitude, const SectionLayout& l) {
    FractionDigits f;
    const Decimal d = decimalOf(magnitude);
    std::string whole;
    Decimal rest;
    splitWhole(d, whole, rest);
    uint64_t most = 1;
    for (size_t i = 0; i < l.denominatorPlaces.size() && i < 18; ++i) most *= 10;
    most = std::max<uint64_t>(1, most - 1);
    uint64_t p = 0, q = l.fixedDenominator ? l.fixedDenominator : 1;
    if (!l.integerPlaces.empty() || whole.size() > 15) {
        // The whole part apart (or, past 15 digits, a whole number: no
        // fraction left to show).
        if (l.fixedDenominator) p = numeratorOver(rest, q);
        else bestFraction(rest, most, p, q);
        if (p >= q) { // the fraction rounded up to a whole
            incremented(whole);
            p = 0;
        }
        if (l.integerPlaces.empty()) {
            f.numerator = multiplied(whole, q);
            f.denominator = q;
            return f;
        }
        f.whole = std::move(whole);
    } else if (l.fixedDenominator) {
        // Below 1e15 the whole number over the denominator fits.
        const unsigned __int128 n = (unsigned __int128)(whole.empty() ? 0 : std::stoull(whole)) * q + numeratorOver(rest, q);
        f.numerator = n == 0 ? std::string() : digitsOf(n);
        f.denominator = q;
        return f;
    } else {
        bestFraction(d, most, p, q);
    }
    f.numerator = p == 0 ? std::string() : std::to_string(p);
    f.denominator = q;
    return f;
}

void renderFraction(double magnitude, const SectionLayout& l, const FormatSection& s, const DisplayLocale& locale,
                    bool negative, std::string& out) {
    const FractionDigits f = fractionOf(magnitude, l);
    const bool improper = l.integerPlaces.empty();
    // A fraction of 0 shows blanks where it would stand, unless a 0 place
    // asks for its numerator; without a whole part it is 0/q.
    const bool fractionShown =
        !f.numerator.empty() || improper || l.numeratorPlaces.find('0') != std::string::npos;
    if (negative && f.whole.empty() && f.numerator.empty()) negative = false;
    if (negative) out += '-';
    // The whole part's places show a 0 as they show no digit (# nothing,
    // ? a blank), but a number without a fraction shows its 0.
    const std::string wholeDigits = f.whole.empty() && !fractionShown ? std::string("0") : f.whole;
    const WholeText& cells = wholePlaces(l.integerPlaces, wholeDigits, l.grouping, locale);
    PlaceCursor wholeCursor{cells};
    auto padded = [&](const std::string& digits, const std::string& places, bool left) {
        std::string pad;
        for (size_t i = digits.size(); i < places.size(); ++i) {
            const char c = places[places.size() - 1 - i];
            if (c == '?') pad += ' ';
            else if (c == '0') pad += left ? '0' : ' ';
        }
        return left ? pad + digits : digits + pad;
    };
    // Without a fraction to show, its places are blank as wide as they are.
    auto blank = [&](const std::string& places) {
        return std::string(size_t(std::count(places.begin(), places.end(), '?')), ' ');
    };
    const std::string numerator = f.numerator.empty() && improper ? std::string("0") : f.numerator;
    const std::string denominatorText =
        l.fixedDenominator ? std::to_string(f.denominator) : padded(std::to_string(f.denominator), l.denominatorPlaces, false);
    Sink sink{l, s, locale, out};
    sink.walk([&](size_t i, uint8_t role) {
        const std::string& text = s.parts[i].text;
        switch (role) {
        case kIntegerDigits: wholeCursor.put(text.size(), out); break;
        case kFractionBlank: out += text; break;
        case kNumerator: out += fractionShown ? padded(numerator, l.numeratorPlaces, true) : blank(l.numeratorPlaces); break;
        case kSlash: out += fractionShown ? "/" : " "; break;
        case kDenominator:
            // A denominator of its own leaves no blank where no fraction is shown.
            if (fractionShown) out += denominatorText;
            else if (!l.fixedDenominator) out += blank(l.denominatorPlaces);
            break;
        default: break;
        }
    });
}

void renderClock(double value, const SectionLayout& l, const FormatSection& s, const ShownContext& c, std::string& out) {
    // Elapsed time is a duration: a negative one is its length after a
    // minus sign. A clock shows the time of day the value falls on, before
    // day 0 too (-0.25 is 18:00).
    if (l.elapsed && value < 0) {
        value = -value;
        Moment probe;
        if (momentOf(value, c.dateBase, l.secondDecimals, false, probe) && probe.totalSeconds + probe.fraction != 0)
            out += '-';
    }
    Moment m;
    if (!momentOf(value, c.dateBase, l.secondDecimals, l.dated, m)) {
        appendGeneral(value, c.locale, out);
        return;
    }
    const DisplayLocale& loc = c.locale;
    bool bracket = false; // the next keyword is elapsed
    size_t hundredthsAt = 0;
    for (size_t i = 0; i < s.parts.size(); ++i) {
        const FormatPart& p = s.parts[i];
        switch (l.roles[i]) {
        case kSkip:
            if (p.text == "[") bracket = true;
            else if (p.text == "]") bracket = false;
            continue;
        case kLiteral: out += p.text; continue;
        case kBlank: out += ' '; continue;
        case kFill: out.append(p.text.size() > 1 && p.text[0] == '*' ? p.text.substr(1) : p.text); continue;
        case kCurrencyCode: out += loc.currencyCode; continue;
        case kHundredthsSign: out += loc.decimal; continue;
        case kSecondDigits: {
            std::string digits = std::to_string(m.fraction);
            if (digits.size() < l.secondDecimals) digits.insert(0, l.secondDecimals - digits.size(), '0');
            out.append(digits, hundredthsAt, p.text.size());
            hundredthsAt += p.text.size();
            continue;
        }
        default: break;
        }
        const size_t two = 2;
        switch (p.kind) {
        case kFormatPartDay: appendPadded(m.date.day, 1, out); break;
        case kFormatPartDay2: appendPadded(m.date.day, two, out); break;
        case kFormatPartMonth: appendPadded(m.date.month, 1, out); break;
        case kFormatPartMonth2: appendPadded(m.date.month, two, out); break;
        case kFormatPartMonthShortName: out += loc.shortMonths[m.date.month - 1]; break;
        case kFormatPartMonthName: out += loc.months[m.date.month - 1]; break;
        case kFormatPartYear2:
            if (m.date.year > 0) appendPadded(m.date.year % 100, two, out);
            else appendPadded(-((1 - m.date.year) % 100), 1, out); // -2 for 2 BC, as -0002 in full
            break;
        case kFormatPartYear: appendPadded(m.date.year > 0 ? m.date.year : m.date.year - 1, 4, out); break;
        case kFormatPartWeekdayShortName: out += loc.shortWeekdays[weekdayOf(m.julianDay)]; break;
        case kFormatPartWeekdayName: out += loc.weekdays[weekdayOf(m.julianDay)]; break;
        case kFormatPartWeekdayNameAndSeparator:
            out += loc.weekdays[weekdayOf(m.julianDay)];
            out += loc.weekdaySeparator;
            break;
        case kFormatPartQuarter:
            out += loc.quarterPrefix;
            out += char('1' + (m.date.month - 1) / 3);
            break;
        case kFormatPartQuarterName: out += loc.quarters[(m.date.month - 1) / 3]; break;
        case kFormatPartWeekOfYear: appendPadded(weekOfYear(m, loc), 1, out); break;
        case kFormatPartHour:
        case kFormatPartHour2: {
            int64_t h = bracket ? m.totalHours : m.hour;
            if (l.twelveHours && !bracket) h = h % 12 == 0 ? 12 : h % 12;
            appendPadded(h, p.kind == kFormatPartHour2 ? two : 1, out);
            break;
        }
        case kFormatPartMinute:
        case kFormatPartMinute2: {
            const int64_t minutes = bracket ? m.totalMinutes : (l.elapsed ? m.totalMinutes % 60 : m.minute);
            appendPadded(minutes, p.kind == kFormatPartMinute2 ? two : 1, out);
            break;
        }
        case kFormatPartSecond:
        case kFormatPartSecond2: {
            const int64_t seconds = bracket ? m.totalSeconds : (l.elapsed ? m.totalSeconds % 60 : m.second);
            appendPadded(seconds, p.kind == kFormatPartSecond2 ? two : 1, out);
            break;
        }
        case kFormatPartAmPm:
            // The language's words, whatever the code's letters (am/pm) or
            // language, as the other program shows these parts.
            out += m.hour >= 12 ? loc.pm : loc.am;
            break;
        case kFormatPartShortAmPm: out += m.hour >= 12 ? 'p' : 'a'; break; // in every language
        default: break;
        }
    }
}

// ---- The English code scanner ----------------------------------------------

struct Keyword {
    const char* word;
    uint16_t kind;
};
// Longest first, so that MMMM is not read as MM MM.
constexpr Keyword kDateKeywords[] = {
    {"GENERAL", kFormatPartGeneral}, {"AM/PM", kFormatPartAmPm}, {"A/P", kFormatPartShortAmPm},
    {"NNNN", kFormatPartWeekdayNameAndSeparator}, {"NNN", kFormatPartWeekdayName}, {"NN", kFormatPartWeekdayShortName},
    {"DDDD", kFormatPartWeekdayName}, {"DDD", kFormatPartWeekdayShortName}, {"DD", kFormatPartDay2}, {"D", kFormatPartDay},
    {"MMMM", kFormatPartMonthName}, {"MMM", kFormatPartMonthShortName}, {"MM", kFormatPartMonth2}, {"M", kFormatPartMonth},
    {"YYYY", kFormatPartYear}, {"YY", kFormatPartYear2}, {"HH", kFormatPartHour2}, {"H", kFormatPartHour},
    {"SS", kFormatPartSecond2}, {"S", kFormatPartSecond}, {"QQ", kFormatPartQuarterName}, {"Q", kFormatPartQuarter},
    {"WW", kFormatPartWeekOfYear}, {"CCC", kFormatPartCurrencyCode},
};

bool startsFolded(std::string_view s, size_t at, const char* word) {
    const size_t n = std::strlen(word);
    if (s.size() - at < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
    return true;
}

bool isHourKind(uint16_t k) { return k == kFormatPartHour || k == kFormatPartHour2; }
bool isSecondKind(uint16_t k) { return k == kFormatPartSecond || k == kFormatPartSecond2; }

// Scanned sub-format: its parts, and the condition and colour its brackets gave.
struct Scanned {
    FormatSection section;
    bool condition = false;
};

std::optional<Scanned> scanSection(std::string_view code, std::string* why) {
    Scanned out;
    FormatSection& s = out.section;
    auto& parts = s.parts;
    auto add = [&](uint16_t kind, std::string text) {
        // Literal texts one after another make one part.
        if (kind == kFormatPartText && !parts.empty() && parts.back().kind == kFormatPartText)
            parts.back().text += text;
        else parts.push_back({kind, std::move(text)});
    };
    bool number = false, date = false, time = false;
    for (size_t i = 0; i < code.size();) {
        const char c = code[i];
        if (c == '"') {
            const size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos) return fail(why, "an unclosed quote"), std::nullopt;
            add(kFormatPartText, std::string(code.substr(i + 1, close - i - 1)));
            i = close + 1;
        } else if (c == '\\') {
            if (i + 1 >= code.size()) return fail(why, "a backslash at the end"), std::nullopt;
            add(kFormatPartText, std::string(1, code[i + 1]));
            i += 2;
        } else if (c == '_' || c == '*') {
            if (i + 1 >= code.size()) return fail(why, "a blank or fill without its character"), std::nullopt;
            parts.push_back({c == '_' ? uint16_t(kFormatPartBlankWidth) : uint16_t(kFormatPartFill),
                             std::string(code.substr(i, 2))});
            i += 2;
        } else if (c == '[') {
            const size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) return fail(why, "an unclosed bracket"), std::nullopt;
            const std::string_view inside = code.substr(i + 1, close - i - 1);
            static const char* const kColours[] = {"BLACK", "BLUE", "CYAN", "GREEN", "MAGENTA", "RED", "WHITE", "YELLOW"};
            bool colour = false;
            for (const char* name : kColours)
                if (inside.size() == std::strlen(name) && startsFolded(inside, 0, name)) colour = true;
            if (colour) {
                s.colour = std::string(inside);
            } else if (!inside.empty() && (inside[0] == '<' || inside[0] == '>' || inside[0] == '=')) {
                size_t n = 1;
                if (inside.size() > 1 && (inside[1] == '=' || inside[1] == '>')) n = 2;
                const std::string_view op = inside.substr(0, n);
                s.op = op == "<" ? kFormatOperatorLess : op == "<=" ? kFormatOperatorLessEqual
                       : op == ">" ? kFormatOperatorGreater : op == ">=" ? kFormatOperatorGreaterEqual
                       : op == "=" ? kFormatOperatorEqual : kFormatOperatorNotEqual;
                const std::string limit(inside.substr(n));
                char* end = nullptr;
                s.limit = std::strtod(limit.c_str(), &end);
                if (end == limit.c_str()) return fail(why, "a condition without a number"), std::nullopt;
                out.condition = true;
            } else if (!inside.empty() && inside[0] == '$') {
                const size_t dash = inside.find('-');
                parts.push_back({kFormatPartRaw, "[$"});
                const std::string_view symbol = inside.substr(1, dash == std::string_view::npos ? inside.npos : dash - 1);
                if (!symbol.empty()) parts.push_back({kFormatPartText, std::string(symbol)});
                if (dash != std::string_view::npos) parts.push_back({kFormatPartRaw, std::string(inside.substr(dash))});
                parts.push_back({kFormatPartRaw, "]"});
                number = true;
                s.type |= 8;
            } else if (!inside.empty() && inside.find_first_not_of(inside[0]) == std::string_view::npos &&
                       std::strchr("HhMmSs", inside[0]) != nullptr) {
                const char u = char(std::toupper(static_cast<unsigned char>(inside[0])));
                const bool two = inside.size() >= 2;
                const uint16_t kind = u == 'H' ? (two ? kFormatPartHour2 : kFormatPartHour)
                                      : u == 'M' ? (two ? kFormatPartMinute2 : kFormatPartMinute)
                                                 : (two ? kFormatPartSecond2 : kFormatPartSecond);
                parts.push_back({kFormatPartSymbol, "["});
                parts.push_back({kind, std::string(inside)});
                parts.push_back({kFormatPartSymbol, "]"});
                time = true;
                s.thousands = true; // as the table keeps an elapsed time
                s.scale = 1;
            } else {
                return fail(why, "the bracket [" + std::string(inside) + "]"), std::nullopt;
            }
            i = close + 1;
        } else if (c == '@') {
            parts.push_back({kFormatPartSymbol, "@"});
            ++i;
        } else if (c == '0' || c == '#' || c == '?') {
            size_t run = 1;
            while (i + run < code.size() && (code[i + run] == '0' || code[i + run] == '#' || code[i + run] == '?')) ++run;
            parts.push_back({kFormatPartDigits, std::string(code.substr(i, run))});
            number = true;
            i += run;
        } else if (c >= '1' && c <= '9' && !parts.empty() && parts.back().kind == kFormatPartSlash) {
            size_t run = 1;
            while (i + run < code.size() && std::isdigit(static_cast<unsigned char>(code[i + run]))) ++run;
            parts.push_back({kFormatPartDigits, std::string(code.substr(i, run))});
            i += run;
        } else if (c == '.' && (date || time) && !number) {
            // After the seconds, the point before their fractions.
            bool afterSeconds = !parts.empty() && isSecondKind(parts.back().kind);
            if (afterSeconds && i + 1 < code.size() && code[i + 1] == '0') {
                parts.push_back({kFormatPartTimeHundredths, "."});
                size_t run = 0;
                while (i + 1 + run < code.size() && code[i + 1 + run] == '0') ++run;
                parts.push_back({kFormatPartDigits, std::string(run, '0')});
                s.decimals = uint16_t(run);
                i += 1 + run;
            } else {
                add(kFormatPartText, ".");
                ++i;
            }
        } else if (c == '.') {
            parts.push_back({kFormatPartDecimal, "."});
            ++i;
            // ".--": dashes in the decimals' places
            size_t run = 0;
            while (i + run < code.size() && code[i + run] == '-') ++run;
            if (run >= 2) {
                parts.push_back({kFormatPartDigits, std::string(run, '-')});
                i += run;
            }
        } else if (c == ',') {
            const bool betweenPlaces = !parts.empty() && (parts.back().kind == kFormatPartDigits ||
                                                          parts.back().kind == kFormatPartThousands);
            if (betweenPlaces && !(date || time)) parts.push_back({kFormatPartThousands, ","});
            else add(kFormatPartText, ",");
            ++i;
        } else if ((c == 'E' || c == 'e') && number && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
            parts.push_back({kFormatPartExponent, std::string(code.substr(i, 2))});
            i += 2;
        } else if (c == '/' && number && !parts.empty() && parts.back().kind == kFormatPartDigits) {
            parts.push_back({kFormatPartSlash, "/"});
            ++i;
        } else if (c == ' ' && number && !parts.empty() && parts.back().kind == kFormatPartDigits &&
                   code.find('/', i) != std::string_view::npos &&
                   std::none_of(parts.begin(), parts.end(), [](const FormatPart& p) { return p.kind == kFormatPartSlash; })) {
            // The blank between a fraction's whole part and its numerator.
            size_t next = i + 1;
            while (next < code.size() && code[next] == ' ') ++next;
            if (next < code.size() && (code[next] == '?' || code[next] == '#' || code[next] == '0')) {
                parts.push_back({kFormatPartFractionBlank, std::string(code.substr(i, next - i))});
                i = next;
            } else {
                add(kFormatPartText, " ");
                ++i;
            }
        } else if (c == ' ' && !parts.empty() &&
                   (parts.back().kind == kFormatPartDigits) &&
                   std::any_of(parts.begin(), parts.end(), [](const FormatPart& p) { return p.kind == kFormatPartSlash; }) &&
                   code.find_first_not_of(' ', i) == std::string_view::npos) {
            parts.push_back({kFormatPartFractionBlank, std::string(code.substr(i))});
            i = code.size();
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            const Keyword* found = nullptr;
            for (const Keyword& k : kDateKeywords)
                if (startsFolded(code, i, k.word)) {
                    found = &k;
                    break;
                }
            if (found == nullptr) {
                add(kFormatPartText, std::string(1, c));
                ++i;
                continue;
            }
            uint16_t kind = found->kind;
            const size_t length = std::strlen(found->word);
            std::string text(code.substr(i, length));
            if (kind == kFormatPartGeneral) number = true;
            else if (kind == kFormatPartCurrencyCode) s.type |= 8;
            else if (kind == kFormatPartAmPm || kind == kFormatPartShortAmPm || isHourKind(kind) || isSecondKind(kind)) time = true;
            else date = true;
            parts.push_back({kind, std::move(text)});
            i += length;
        } else if (c == ':' && (time || date)) {
            parts.push_back({kFormatPartTimeSeparator, ":"});
            ++i;
        } else if (c == '/' && date) {
            parts.push_back({kFormatPartDateSeparator, "/"});
            ++i;
        } else if (c == '-' || c == ':') {
            add(kFormatPartText, std::string(1, c));
            ++i;
        } else {
            // Any other sign, and bytes beyond ASCII (a currency sign), as text.
            size_t run = 1;
            if (static_cast<unsigned char>(c) >= 0x80)
                while (i + run < code.size() && (static_cast<unsigned char>(code[i + run]) & 0xC0) == 0x80) ++run;
            add(kFormatPartText, std::string(code.substr(i, run)));
            i += run;
        }
    }
    // M right after an hour (or its bracket) or right before a second is the minute.
    for (size_t i = 0; i < parts.size(); ++i) {
        FormatPart& p = parts[i];
        if (p.kind != kFormatPartMonth && p.kind != kFormatPartMonth2) continue;
        bool minute = false;
        for (size_t j = i; j-- > 0;) {
            const uint16_t k = parts[j].kind;
            if (k == kFormatPartText || k == kFormatPartSymbol || k == kFormatPartTimeSeparator) continue;
            minute = isHourKind(k);
            break;
        }
        for (size_t j = i + 1; j < parts.size() && !minute; ++j) {
            const uint16_t k = parts[j].kind;
            if (k == kFormatPartText || k == kFormatPartSymbol || k == kFormatPartTimeSeparator) continue;
            minute = isSecondKind(k);
            break;
        }
        if (minute) {
            p.kind = p.kind == kFormatPartMonth ? kFormatPartMinute : kFormatPartMinute2;
            time = true;
        }
    }
    bool onlyMonth = true;
    for (const FormatPart& p : parts)
        if (isClockKeyword(p.kind) && !(p.kind == kFormatPartMinute || p.kind == kFormatPartMinute2 || isHourKind(p.kind) ||
                                        isSecondKind(p.kind) || p.kind == kFormatPartAmPm || p.kind == kFormatPartShortAmPm))
            onlyMonth = false;
    if (time && onlyMonth) date = false;
    // The numbers the table would keep.
    bool exponent = false, fraction = false, percent = false;
    int phase = 0; // 0 whole, 1 decimals or numerator, 2 exponent or denominator
    for (const FormatPart& p : parts) {
        if (p.kind == kFormatPartDecimal || p.kind == kFormatPartFractionBlank) phase = std::max(phase, 1);
        if (p.kind == kFormatPartExponent) {
            exponent = true;
            phase = 2;
        }
        if (p.kind == kFormatPartSlash) {
            fraction = true;
            phase = 2;
        }
        if (p.kind == kFormatPartText && p.text.find('%') != std::string::npos) percent = true;
        if (p.kind == kFormatPartDigits && (date || time)) continue;
        if (p.kind != kFormatPartDigits) continue;
        const auto n = uint16_t(p.text.size());
        if (phase == 0) s.integers = uint16_t(s.integers + n);
        else if (phase == 1) s.decimals = uint16_t(s.decimals + n);
        else s.exponent = uint16_t(s.exponent + n);
    }
    // Digits grouped by thousands: a thousands sign with whole places after
    // it (after the last, it only divides by 1000).
    bool placesAfter = false;
    for (size_t i = parts.size(); i-- > 0;) {
        const uint16_t k = parts[i].kind;
        if (k == kFormatPartDecimal || k == kFormatPartExponent || k == kFormatPartFractionBlank) placesAfter = false;
        else if (k == kFormatPartDigits) placesAfter = true;
        else if (k == kFormatPartThousands && placesAfter) s.thousands = true;
    }
    if (date || time) {
        s.type = uint16_t((date ? 2 : 0) | (time ? 4 : 0));
        for (const FormatPart& p : parts)
            if (p.kind == kFormatPartAmPm || p.kind == kFormatPartShortAmPm) s.exponent = 1;
    } else if (number) {
        s.type = uint16_t(s.type | (exponent ? 32 : fraction ? 64 : percent ? 128 : 16));
    } else if (std::any_of(parts.begin(), parts.end(), [](const FormatPart& p) { return p.text == "@"; })) {
        s.type = 256;
    } else {
        s.type = 1;
    }
    return out;
}

} // namespace

// ---- General ------------------------------------------------------------------

void appendGeneral(double value, const DisplayLocale& locale, std::string& out) {
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "NaN" : value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    const double magnitude = std::fabs(value);
    // Most cells: the shortest digits read back, in fixed notation, fewer
    // than 16 of them. They are the text, but for the decimal sign.
    if (magnitude >= 1e-3 && magnitude < 1e15) {
        char text[kValueTextSize];
        const size_t n = formatNumber(text, value);
        int digits = 0;
        bool fixed = true, leading = true;
        for (size_t i = 0; i < n; ++i) {
            const char c = text[i];
            if (c == 'e') fixed = false;
            if (c >= '1' && c <= '9') leading = false;
            if (c >= '0' && c <= '9' && !leading) ++digits;
        }
        if (fixed && digits <= kShownDigits) {
            for (size_t i = 0; i < n; ++i) {
                if (text[i] == '.') out += locale.decimal;
                else out += text[i];
            }
            return;
        }
    }
    const Decimal d = decimalOf(value);
    if (d.count == 0) {
        out += '0';
        return;
    }
    if (value < 0) out += '-';
    // Fixed from 1e-9 to 1e15, and whole numbers on to 2^53, where they
    // stop being exact; beyond, the mantissa and a power of ten: 1E+016,
    // 1.5E-10, 1E+015 for 1e15 + 0.5.
    if (magnitude < 1e-9 || magnitude >= kExactIntegers || (magnitude >= 1e15 && magnitude != std::floor(magnitude))) {
        out += d.digits[0];
        if (d.count > 1) {
            out += locale.decimal;
            out.append(d.digits + 1, size_t(d.count - 1));
        }
        out += 'E';
        const int exponent = d.exponent - 1;
        appendExponent(exponent, true, exponent < 0 ? 2 : 3, out);
        return;
    }
    std::string whole, fraction;
    fixedDigits(d, std::max(0, d.count - d.exponent), whole, fraction);
    out += whole.empty() ? "0" : whole;
    if (!fraction.empty()) {
        out += locale.decimal;
        out += fraction;
    }
}

// ---- ShownFormat --------------------------------------------------------------

std::optional<ShownFormat> ShownFormat::fromSections(std::vector<FormatSection> sections, std::string* why) {
    ShownFormat f;
    if (sections.empty()) return fail(why, "no parts"), std::nullopt;
    if (sections.size() > 4) sections.resize(4);
    f.layouts_.resize(sections.size());
    for (size_t i = 0; i < sections.size(); ++i)
        if (!layoutOf(sections[i], f.layouts_[i], why)) return std::nullopt;
    // A lone general sub-format is the general format itself.
    if (sections.size() == 1 && f.layouts_[0].shape == Shape::General && sections[0].parts.size() == 1 &&
        sections[0].op == kFormatOperatorNone)
        return ShownFormat();
    f.sections_ = std::move(sections);
    for (size_t i = 0; i < f.sections_.size(); ++i)
        if (f.layouts_[i].shape != Shape::Text) f.numeric_[f.numericCount_++] = uint8_t(i);
    return f;
}

std::optional<ShownFormat> ShownFormat::fromCode(std::string_view code, std::string* why) {
    std::vector<FormatSection> sections;
    size_t start = 0;
    bool quoted = false;
    bool conditions = false;
    for (size_t i = 0; i <= code.size(); ++i) {
        if (i < code.size() && code[i] == '"') quoted = !quoted;
        if (i + 1 < code.size() && code[i] == '\\' && !quoted) {
            ++i;
            continue;
        }
        if (i < code.size() && (code[i] != ';' || quoted)) continue;
        auto scanned = scanSection(code.substr(start, i - start), why);
        if (!scanned) return std::nullopt;
        conditions = conditions || scanned->condition;
        if (!scanned->section.parts.empty() || sections.size() < 3) sections.push_back(std::move(scanned->section));
        start = i + 1;
    }
    while (!sections.empty() && sections.back().parts.empty()) sections.pop_back();
    if (sections.empty()) return fail(why, "an empty code"), std::nullopt;
    // Without conditions of their own: the first sub-format for numbers >=
    // 0, the second for the others; with three, > 0, < 0 and the rest.
    if (!conditions && sections.size() >= 2) {
        const bool three = sections.size() >= 3 && sections[2].type != 256;
        sections[0].op = three ? kFormatOperatorGreater : kFormatOperatorGreaterEqual;
        sections[0].limit = 0;
        if (three) {
            sections[1].op = kFormatOperatorLess;
            sections[1].limit = 0;
        }
    }
    return fromSections(std::move(sections), why);
}

namespace {

bool holds(uint32_t op, double value, double limit) {
    switch (op) {
    case kFormatOperatorEqual: return value == limit;
    case kFormatOperatorNotEqual: return value != limit;
    case kFormatOperatorLess: return value < limit;
    case kFormatOperatorLessEqual: return value <= limit;
    case kFormatOperatorGreater: return value > limit;
    case kFormatOperatorGreaterEqual: return value >= limit;
    default: return true;
    }
}

} // namespace

const FormatSection* ShownFormat::choose(double value, const SectionLayout** layout, bool* dropSign) const {
    const uint8_t* numeric = numeric_;
    const size_t count = numericCount_;
    *dropSign = false;
    if (count == 0) return nullptr;
    size_t chosen = numeric[0];
    const FormatSection& first = sections_[numeric[0]];
    if (count >= 2) {
        if (first.op == kFormatOperatorNone) {
            chosen = value >= 0 ? numeric[0] : numeric[1];
        } else if (holds(first.op, value, first.limit)) {
            chosen = numeric[0];
        } else {
            const FormatSection& second = sections_[numeric[1]];
            chosen = second.op == kFormatOperatorNone || holds(second.op, value, second.limit) || count < 3 ? numeric[1]
                                                                                                           : numeric[2];
        }
    }
    // Only the first sub-format shows a number's sign, and not when its
    // condition is < 0 or <= 0: a sub-format for numbers below 0, like any
    // after the first, writes its own.
    const FormatSection& c = sections_[chosen];
    *dropSign = chosen != numeric[0] ||
                (c.limit == 0 && (c.op == kFormatOperatorLess || c.op == kFormatOperatorLessEqual));
    *layout = &layouts_[chosen];
    return &sections_[chosen];
}

void ShownFormat::render(double value, const ShownContext& context, std::string& out) const {
    if (sections_.empty() || !std::isfinite(value)) {
        appendGeneral(value, context.locale, out);
        return;
    }
    const SectionLayout* layout = nullptr;
    bool dropSign = false;
    const FormatSection* section = choose(value, &layout, &dropSign);
    if (section == nullptr) {
        appendGeneral(value, context.locale, out);
        return;
    }
    const bool negative = value < 0 && !dropSign;
    double magnitude = std::fabs(value);
    const SectionLayout& l = *layout;
    for (uint8_t i = 0; i < l.percent; ++i) magnitude *= 100;
    for (uint8_t i = 0; i < l.scale; ++i) magnitude /= 1000;
    switch (l.shape) {
    case Shape::General: {
        Sink sink{l, *section, context.locale, out};
        const size_t start = out.size();
        if (negative) out += '-';
        bool any = false;
        sink.walk([&](size_t, uint8_t role) {
            if (role == kGeneralWord) {
                appendGeneral(magnitude, context.locale, out);
                any = true;
            }
        });
        if (!any && out.size() == start) appendGeneral(value, context.locale, out);
        break;
    }
    case Shape::Number: renderNumber(magnitude, l, *section, context.locale, negative, out); break;
    case Shape::Scientific: renderScientific(magnitude, l, *section, context.locale, negative, out); break;
    case Shape::Fraction: renderFraction(magnitude, l, *section, context.locale, negative, out); break;
    case Shape::Clock: renderClock(value, l, *section, context, out); break;
    case Shape::Literal: {
        Sink sink{l, *section, context.locale, out};
        sink.walk([](size_t, uint8_t) {});
        break;
    }
    case Shape::Text: appendGeneral(value, context.locale, out); break;
    }
}

void ShownFormat::renderBoolean(bool value, const ShownContext& context, std::string& out) const {
    if (sections_.empty()) {
        out += value ? context.locale.trueWord : context.locale.falseWord;
        return;
    }
    render(value ? 1.0 : 0.0, context, out);
}

} // namespace sdc::host
