// Numbers, dates and times as the converter writes them.
#include "host/values/values.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace sdc::host;

// Checks the text made for numbers, dates and times against literals, and for numbers also against
// std::to_chars over a large set of values. The helpers number and temporal give the formatters a
// buffer of kValueTextSize characters and build the string from the length returned, so no
// terminating zero is relied on. Day counts are turned into dates by way of a Julian day base,
// which the later tests move, overrun and check on its own. The last test covers the separate
// parser for dates in month/day/year form.
std::string number(double v) {
    char out[kValueTextSize];
    return std::string(out, formatNumber(out, v));
}

// A length of 0 becomes an empty string, which is how the tests see that a day count has no text.
std::string temporal(double days, TemporalKind kind, int64_t base = kDefaultDateBase) {
    char out[kValueTextSize];
    return std::string(out, formatTemporal(out, days, kind, base));
}

TEST(Values, NumbersInTheirShortestExactForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},     {3, "3"},           {1e100, "1e+100"},  {-0.25, "-0.25"},    {1234.5678, "1234.5678"},
        {0, "0"},         {-0.0, "-0"},       {1e21, "1e+21"},    {123456789012, "123456789012"},
        {5e-324, "5e-324"}, {0.30000000000000004, "0.30000000000000004"}, {1.0 / 3, "0.3333333333333333"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(number(c.value), c.text);
        double back = 0;
        const std::string text = number(c.value);
        std::from_chars(text.data(), text.data() + text.size(), back);
        // This comparison treats -0.0 and 0.0 as equal, so the sign of zero is held only by the
        // text check above.
        EXPECT_EQ(back, c.value) << text; // reads back exactly
    }
}

// Short decimals take a quicker path than std::to_chars; the text must be
// exactly what std::to_chars writes, in both the fixed and the scientific form.
TEST(Values, NumbersAgreeWithToCharsEverywhere) {
    // Without a format argument std::to_chars writes the shorter of the fixed and scientific forms
    // and keeps the fixed one on a tie: 0.001 stays as it is, while 0.0001 becomes 1e-04 and
    // 100000 becomes 1e+05.
    auto reference = [](double v) {
        char out[64];
        return std::string(out, std::to_chars(out, out + sizeof out, v).ptr);
    };
    std::vector<double> values;
    for (int64_t i = -20000; i <= 20000; ++i) {
        // Dividing by 4, 100 or 1000 gives short decimals; dividing by 7 mostly gives long ones
        // that a path for short decimals must not shorten.
        for (double d : {1.0, 4.0, 100.0, 1000.0, 7.0}) values.push_back(double(i) / d);
        values.push_back(double(i) * 1000 + 0.25);
    }
    for (int e = -20; e <= 20; ++e) {
        for (int m = 1; m <= 300; ++m) {
            const double v = m * std::pow(10.0, e);
            // The neighbours one step away look almost like the short decimal but need up to 17
            // digits, so rounding them to the short text would be caught here.
            values.insert(values.end(), {v, -v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)});
        }
    }
    // The seed is fixed, so a value that fails comes back on the next run.
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 100000; ++i) {
        uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) values.push_back(v);
        const double decimal = double(int64_t(random() % 100000000000000ull)) / std::pow(10.0, int(random() % 9));
        values.insert(values.end(), {decimal, -decimal, std::nextafter(decimal, 0.0)});
        // Shifting by 11 leaves 53 bits, as many as a double holds exactly, and ldexp then only
        // moves the binary point.
        values.push_back(std::ldexp(double(random() >> 11), -int(random() % 60)));
    }
    // Whole numbers near 2^52 and 2^53, where a decimal step and an ulp meet;
    // the subnormals and the ends of the range; cents and other short
    // decimals of every size, where the fixed text has its point.
    for (double base : {4503599627370496.0, 9007199254740992.0, 1e15, 1e14, 1e9, 4294967296.0})
        for (int step = -300; step <= 300; ++step) values.push_back(base + step * (base >= 1e15 ? 1.0 : 0.5));
    // The factor has to be big enough to leave the smallest subnormal: one unit times 3.7 rounds
    // to four units, whereas times 1.4 would round back to one and the loop would not end.
    for (double v = std::numeric_limits<double>::denorm_min(); v < 1e-300; v *= 3.7)
        values.insert(values.end(), {v, std::nextafter(v, 1.0), -v});
    values.insert(values.end(), {std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::lowest(), std::numeric_limits<double>::epsilon(), -0.0,
                                 0.0});
    for (int i = 0; i < 200000; ++i) {
        const double cents = double(int64_t(random() % 100000000000ull)) / 100;
        const int decimals = int(random() % 9);
        const double scaled = double(int64_t(random() >> (11 + random() % 40))) / std::pow(10.0, decimals);
        values.insert(values.end(), {cents, -cents, scaled, std::nextafter(scaled, 1e300)});
    }
    for (double v : {1e15, std::nextafter(1e15, 0.0), 999999999999999.0, 999999999999999.9, 0.001,
                     std::nextafter(0.001, 0.0), std::nextafter(0.001, 1.0), 4503599627370496.0, 4503599627370495.5,
                     123456789012345.6, 0.0015, 1e-3, 1e14, 100000.0, 1000000.0, 1200000.0, 0.0001})
        values.insert(values.end(), {v, -v});
    size_t differ = 0;
    for (double v : values) {
        // Each mismatch is counted but only the first ten are printed; the check after the loop
        // reports the total.
        if (number(v) != reference(v) && ++differ <= 10) ADD_FAILURE() << reference(v) << " written as " << number(v);
    }
    EXPECT_EQ(differ, 0u) << "of " << values.size();
}

TEST(Values, DaysFromTheDateBaseAsIsoDatesAndTimes) {
    const struct {
        double days;
        TemporalKind kind;
        const char* text;
    } cases[] = {
        {0, TemporalKind::Date, "1899-12-30"},
        {37653, TemporalKind::Date, "2003-02-01"},
        {36525, TemporalKind::Date, "1999-12-31"},
        {60, TemporalKind::Date, "1900-02-28"},      // no 29 February 1900 in this count
        {61, TemporalKind::Date, "1900-03-01"},
        {36585, TemporalKind::Date, "2000-02-29"},
        {-1, TemporalKind::Date, "1899-12-29"},
        {-693593, TemporalKind::Date, "0001-01-01"},
        {2958465, TemporalKind::Date, "9999-12-31"},
        {37653.75, TemporalKind::Date, "2003-02-01"}, // the time of day is dropped
        {1.1702083333333335, TemporalKind::Time, "04:05:06"},
        {1.9752893518518517, TemporalKind::Time, "23:24:25"},
        {0.5, TemporalKind::Time, "12:00:00"},
        {0.99999999, TemporalKind::Time, "23:59:59.999"},
        {0.999999999, TemporalKind::Time, "00:00:00"}, // rounds into the next day
        {1.5 / 86400, TemporalKind::Time, "00:00:01.5"},
        {-0.25, TemporalKind::Time, "18:00:00"},
        {36526.97528935185, TemporalKind::DateTime, "2000-01-01T23:24:25"},
        {36526.999999999, TemporalKind::DateTime, "2000-01-02T00:00:00"},
        {-0.25, TemporalKind::DateTime, "1899-12-29T18:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(temporal(c.days, c.kind), c.text) << c.days;
}

TEST(Values, TheReportedDateBaseIsHonoured) {
    // A base one day later moves every date by a day.
    EXPECT_EQ(temporal(0, TemporalKind::Date, kDefaultDateBase + 1), "1899-12-31");
    // Zero days gives the base itself, and 2440588 is the Julian day of 1970-01-01.
    EXPECT_EQ(temporal(0, TemporalKind::Date, 2440588), "1970-01-01");
}

TEST(Values, DaysNoCalendarHoldsGiveNoText) {
    // 2958466 is one day past 9999-12-31 and -700000 lies before 0001-01-01 (-693593). Such counts
    // give an empty text and are not moved to the nearest valid date.
    const double cases[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::nan(""), 1e300, -1e300, 2958466, -700000, 5e6};
    for (double days : cases) {
        EXPECT_EQ(temporal(days, TemporalKind::Date), "") << days;
        EXPECT_EQ(temporal(days, TemporalKind::DateTime), "") << days;
    }
}

TEST(Values, JulianDays) {
    const struct {
        int64_t jd;
        CivilDate date;
    } cases[] = {
        {2415019, {1899, 12, 30}}, {2451545, {2000, 1, 1}}, {2440588, {1970, 1, 1}},
        {1721426, {1, 1, 1}},      {2299161, {1582, 10, 15}},
    };
    for (const auto& c : cases) {
        const CivilDate d = civilFromJulianDay(c.jd);
        EXPECT_EQ(d.year, c.date.year) << c.jd;
        EXPECT_EQ(d.month, c.date.month) << c.jd;
        EXPECT_EQ(d.day, c.date.day) << c.jd;
    }
}

// Two-digit years from 70 belong to the 1900s and those up to 69 to the 2000s. Month and day need
// two digits each and slashes between, and the day must exist in that year: 02/29 passes for 2000
// but not for 2001.
TEST(Values, PropertyDates) {
    const struct {
        const char* text;
        const char* iso; // null: none
    } cases[] = {
        {"11/04/02", "2002-11-04"}, {"12/31/99", "1999-12-31"}, {"01/01/70", "1970-01-01"},
        {"12/31/69", "2069-12-31"}, {"02/29/00", "2000-02-29"}, {"02/29/01", nullptr},
        {"02/30/00", nullptr},      {"13/01/02", nullptr},      {"00/10/02", nullptr},
        {"1/4/02", nullptr},        {"11-04-02", nullptr},      {"", nullptr},
        {"ab/cd/ef", nullptr},      {"04/31/03", nullptr},
    };
    for (const auto& c : cases) {
        const auto iso = isoFromPropertyDate(c.text);
        if (c.iso) {
            // An assertion and not an expectation, since the next line dereferences the optional.
            ASSERT_TRUE(iso) << c.text;
            EXPECT_EQ(*iso, c.iso);
        } else {
            EXPECT_FALSE(iso) << c.text;
        }
    }
}

} // namespace
