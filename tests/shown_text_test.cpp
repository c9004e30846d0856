// Numbers as the document shows them: codes and values and the text a cell
// with that format displays, from the cell-format documents' Number Format
// sheet (each format's label beside its cells), from the parts the format
// table keeps (in the kinds the files use, whatever the code's language),
// and the cases where rounding goes wrong when it is done on the binary
// double instead of its decimal digits.
#include "host/values/shown_text.h"
#include "interface/filter_abi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace sdc::host;

constexpr int64_t kDayZero = 2415019; // 30 December 1899

struct Case {
    const char* code;
    double value;
    const char* text;
};

std::string shown(const ShownFormat& format, double value, const DisplayLocale& locale = englishLocale()) {
    std::string out;
    format.render(value, ShownContext{locale, kDayZero}, out);
    return out;
}

void expectAll(const std::vector<Case>& cases, const DisplayLocale& locale = englishLocale()) {
    for (const Case& c : cases) {
        std::string why;
        const auto format = ShownFormat::fromCode(c.code, &why);
        ASSERT_TRUE(format) << c.code << ": " << why;
        EXPECT_EQ(shown(*format, c.value, locale), c.text) << c.code << " with " << c.value;
    }
}

// 1234.5678, the sheet's dates 2003-02-01 and 1999-12-31 and its times
// 04:05:06 and 23:24:25 (each on day 1), as the cells with these formats show.
constexpr double kNumber = 1234.5678, kDate1 = 37653, kDate2 = 36525;
constexpr double kTime1 = 1.1702083333333335, kTime2 = 1.9752893518518517;

TEST(ShownText, TheNumberFormatSheetOfTheCellFormatDocuments) {
    expectAll({
        {"General", kNumber, "1234.5678"},
        {"General", -kNumber, "-1234.5678"},
        {"0", kNumber, "1235"},
        {"0", -kNumber, "-1235"},
        {"0.00", kNumber, "1234.57"},
        {"#,##0", kNumber, "1,235"},
        {"#,##0", -kNumber, "-1,235"},
        {"#,##0.00", kNumber, "1,234.57"},
        {"#,##0.00", -kNumber, "-1,234.57"},
        {"General;[RED]-General", -kNumber, "-1234.5678"},
        {"0;[RED]-0", -kNumber, "-1235"},
        {"#,##0.00;[RED]-#,##0.00", -kNumber, "-1,234.57"},
        {"0E+00", kNumber, "1E+03"},
        {"0E+00", -kNumber, "-1E+03"},
        {"0.00E+00", kNumber, "1.23E+03"},
        {"0%", kNumber, "123457%"},
        {"0.00%", -kNumber, "-123456.78%"},
        {"# ?/?", kNumber, "1234 4/7"},
        {"# ?/?", -kNumber, "-1234 4/7"},
        {"# ?\?/?\?", kNumber, "1234 46/81"},
        {"# ?\?\?\?/?\?\?\? ", kNumber, "1234 2839/5000"},
        {"#,##0 ?\?\?\?\?/?\?\?\?\? ", kNumber, "1,234  2839/5000 "},
        {"#,##0 ?\?\?\?\?\?/?\?\?\?\?\? ", -kNumber, "-1,234   2839/5000  "},
        {"#,##0 ?\?\?\?\?\?\?/?\?\?\?\?\?\? ", kNumber, "1,234    2839/5000   "},
        {"M/D/YY", kDate1, "2/1/03"},
        {"M/D/YY", kDate2, "12/31/99"},
        {"YYYY-MM-DD", kDate1, "2003-02-01"},
        {"YY-M-D", kDate1, "03-2-1"},
        {"YY-M-D", kDate2, "99-12-31"},
        {"DDD", kDate1, "Sat"},
        {"DDDD", kDate2, "Friday"},
        {"MMM", kDate1, "Feb"},
        {"MMMM", kDate2, "December"},
        {"H:MM:SS AM/PM", kTime1, "4:05:06 AM"},
        {"H:MM:SS AM/PM", kTime2, "11:24:25 PM"},
        {"HH:MM:SS", kTime1, "04:05:06"},
        {"H:M:S", kTime1, "4:5:6"},
        {"H:M:S", kTime2, "23:24:25"},
        {"HH:MM:SS AM/PM", kTime1, "04:05:06 AM"},
        {"H:M:S AM/PM", kTime2, "11:24:25 PM"},
        {"MM:SS.00", kTime1, "05:06.00"},
        {"MM:SS.00", kTime2, "24:25.00"},
        {"[HH]:MM:SS", kTime1, "28:05:06"},
        {"[HH]:MM:SS", kTime2, "47:24:25"},
    });
}

TEST(ShownText, RoundingIsOnTheDecimalDigitsHalfAwayFromZero) {
    expectAll({
        {"0.00", 2.675, "2.68"},      // the double is 2.67499999...
        {"0.00", 1.005, "1.01"},      // 1.00499999...
        {"0.00", 0.125, "0.13"},      // exactly half: away from zero, not to even
        {"0.00", -0.125, "-0.13"},
        {"0", 0.5, "1"},
        {"0", 2.5, "3"},
        {"0", -0.5, "-1"},
        {"0", 1e15 + 0.5, "1000000000000000"}, // 15 digits: past 1e15 the display has no half left
        {"0.00", -0.0, "0.00"},
        {"0.00", -0.001, "0.00"},     // a negative that rounds to nothing shows no sign
        {"0", -0.4, "0"},
        {"0.00E+00", -0.001, "-1.00E-03"},
        {"0.00E+00", 9.995, "1.00E+01"}, // rounding the mantissa moves the exponent
        {"0%", 0.005, "1%"},
        {"General", 0.1 + 0.2, "0.3"},
        {"General", 1e15 + 0.5, "1E+015"}, // not whole past 1e15: a power of ten
        {"General", 1234567890123456.5, "1.23456789012346E+015"},
        {"General", 999999999999999.5, "1000000000000000"}, // below 1e15: fixed, whatever it rounds to
        {"General", -0.0, "0"},
        // Whole numbers of 16 digits keep them all; those with a fraction
        // show 15 digits, as any other number.
        {"General", 1234567890123456.0, "1234567890123456"},
        {"General", 9007199254740991.0, "9007199254740991"},
        {"0", 1234567890123457.0, "1234567890123457"},
        {"0.00", 1e15 + 2, "1000000000000002.00"},
        {"0", 4503599627370495.5, "4503599627370500"},
        {"0", -4503599627370495.5, "-4503599627370500"},
        {"0", 1e15 + 1.5, "1000000000000000"},
        {"#,##0.00", 1234567890123456.75, "1,234,567,890,123,460.00"},
        {"0", 9007199254740994.0, "9007199254740990"}, // past 2^53: 15 digits again
    });
}

TEST(ShownText, TheGeneralFormatShowsFifteenDigitsAndTurnsLongNumbersIntoPowers) {
    expectAll({
        {"General", 1.0 / 3, "0.333333333333333"},
        {"General", 2.0 / 3, "0.666666666666667"},
        {"General", 123456789012.0, "123456789012"},
        {"General", 1e-9, "0.000000001"},
        {"General", 9.99e-10, "9.99E-10"},
        {"General", 1e-300, "1E-300"},
        {"General", 1e16, "1E+016"},
        {"General", 9007199254740992.0, "9.00719925474099E+015"},
        {"General", 1.7976931348623157e308, "1.79769313486232E+308"},
        {"General", 5e-324, "5E-324"},
    });
}

TEST(ShownText, DigitPlacesLiteralsBlanksAndFills) {
    expectAll({
        {"00000", 42, "00042"},
        {"#", 0, ""},
        {"#.##", 12, "12"},                 // no decimal shown: no decimal sign
        {"0.##", 3, "3"},
        {"?.??", 5, "5.  "},                // blanks are shown: the sign stays
        {"#.##", 0.5, ".5"},
        {"?.?\?", 5.5, "5.5 "},
        {"0,000", 5, "0,005"},
        {"#,###", 1234567, "1,234,567"},
        {"#,##0,", 1234567, "1,235"},       // each trailing separator divides by 1000
        {"0.0,,", 1234567, "1.2"},
        {"0.0,,", 1e9, "1000.0"},           // ... and groups nothing
        {"\"$\"#,##0.00", -1234.5, "-$1,234.50"},
        {"[$\xe2\x82\xac-407] #,##0.00", 12, "\xe2\x82\xac 12.00"},
        {"0 \"units\"", 3, "3 units"},
        {"0\\ \\k\\g", 3, "3 kg"},
        {"0_)", 3, "3 "},                   // _x is a space as wide as x
        {"0*-", 3, "3-"},                   // *x fills with x: one of it
        {"General\" u\"", 2.5, "2.5 u"},
        {"#,##0.--", 12, "12.--"},
        {"#,##0.--", 12.5, "12.50"},
        {"##0.0E+0", kNumber, "1.2E+3"},    // several whole places: powers of their count
        {"000.0E+0", kNumber, "001.2E+3"},
        {"00.0E+0", 123.45, "01.2E+2"},
        {"00.0E+0", 0.012345, "01.2E-2"},
        {"0000E+0", 12345678, "1235E+4"},
        {"0.E+00", kNumber, "1E+03"},       // a decimal sign without places is not shown
        {"0.", kNumber, "1235"},
        {"#,##0.", 0.4, "0"},
        {"0.00E-00", kNumber, "1.23E03"},
        {"# ?/4", kNumber, "1234 2/4"},     // a denominator of its own
        {"# ?\?/16", kNumber, "1234  9/16"},
        {"?/?", 1.5, "3/2"},
        {"# ?/?", 0, "0    "},
        {"# ?/?", 5, "5    "},
        {"# ?/?", 0.5, " 1/2"},
    });
}

// The other program's own display of these codes, and numbers past what
// 64 bits hold.
TEST(ShownText, FractionsOfEverySize) {
    expectAll({
        {"# ?/?", -0.25, "- 1/4"},             // an empty whole part keeps its blank
        {"?? ?/?", 0.5, "   1/2"},
        {"#,##0 ?/?", 0.5, "0 1/2"},
        {"# ?/4", 0.375, " 1/4"},              // a denominator of its own: the nearer numerator,
        {"# ?/4", 0.625, " 2/4"},              // the smaller of two as near
        {"# ?/4", 0.7, " 3/4"},
        {"# ?\?/16", 2.96875, "2 15/16"},
        {"# ?/4", 0.99, "1   "},               // no blank for a denominator of its own
        {"# ?\?/16", 0.97, "1    "},
        {"?/4", 0.1, "0/4"},                   // without a whole part a 0 is 0/q
        {"?/?", 0, "0/1"},
        {"?/4", 1.9, "8/4"},
        {"# 0/4", 2, "2 0/4"},                 // a 0 place shows its numerator
        {"# ?/?", 1e20, "100000000000000000000    "},
        {"#,##0 ?/?", -1e19, "-10,000,000,000,000,000,000    "},
        {"?/?", 1e40, "10000000000000000000000000000000000000000/1"},
        {"?/4", 1e20, "400000000000000000000/4"},
        {"?/?", 1e-300, "0/1"},
    });
}

TEST(ShownText, SectionsAndConditions) {
    expectAll({
        {"0;(0)", -5, "(5)"},
        {"0;(0)", 5, "5"},
        {"0;-0;\"zero\"", 0, "zero"},
        {"0;-0;\"zero\"", -0.25, "-0"},
        {"0;-0;\"zero\";@", 7, "7"},
        {"[>100]0;[<-100]-0;0.00", 150, "150"},
        {"[>100]0;[<-100]-0;0.00", -150, "-150"},
        {"[>100]0;[<-100]-0;0.00", -5, "5.00"}, // only the first sub-format shows the sign
        {"[=1]\"one\";0", 1, "one"},
        {"[=1]\"one\";0", -5, "5"},
        {"[<-1]0;0.00", -5, "-5"},              // ... unless it is for numbers below 0
        {"[<-1]0;0.00", -0.5, "0.50"},
        {"[<1]0;0.00", -5, "-5"},
        {"[<0]0;0.00", -5, "5"},
        {"[<=0]\"n\"0;0.00", -5, "n5"},
        {"[<0]\"neg\";\"pos\"", -3, "neg"},
        {"[RED]0.00;[BLUE]-0.00", -1, "-1.00"}, // colours are not written
    });
}

TEST(ShownText, DatesAndTimesWithEveryField) {
    const double moment = 37653 + (13 * 3600 + 7 * 60 + 9.456) / 86400; // 2003-02-01 13:07:09.456
    expectAll({
        {"D.M.YY", moment, "1.2.03"},
        {"DD/MM/YYYY HH:MM", moment, "01/02/2003 13:07"},
        {"NNNNMMMM D, YYYY", moment, "Saturday, February 1, 2003"},
        {"NN, MMM D, YY", moment, "Sat, Feb 1, 03"},
        {"NNN", moment, "Saturday"},
        {"Q QQ", moment, "Q1 1st quarter"},
        {"QQ", 37800, "2nd quarter"},
        {"WW", kDate1, "5"},
        {"WW", kDate2, "1"},                // English weeks start on Sunday, week 1 holds 1 January
        {"H:MM AM/PM", moment, "1:07 PM"},
        {"h:mm am/pm", moment, "1:07 PM"},  // the language's words, whatever the code's letters
        {"H:MM A/P", 0.25, "6:00 a"},        // a and p in every language
        {"H:MM A/P", 0.75, "6:00 p"},
        {"HH:MM:SS AM/PM", 0, "12:00:00 AM"},
        {"HH:MM:SS.00", moment, "13:07:09.46"},
        {"MM:SS.0", moment, "07:09.5"},
        {"HH:MM:SS", moment, "13:07:09"},
        {"HH:MM", 0.99999, "23:59"},        // 23:59:59.1 rounds to the second it shows from
        {"HH:MM:SS", 0.999999, "00:00:00"}, // ... and to the next day
        {"[MM]:SS", 0.5, "720:00"},
        {"[SS]", 1.0 / 24, "3600"},
        {"[H]:MM", 2.5, "60:00"},
        {"HH:MM:SS", -0.25, "18:00:00"},    // a clock shows the time of day, before day 0 too
        {"[HH]:MM:SS", -0.25, "-06:00:00"}, // elapsed time is a duration
        {"YYYY-MM-DD", -1, "1899-12-29"},
        {"YYYY-MM-DD", 0, "1899-12-30"},
        {"YYYY-MM-DD", 2958465, "9999-12-31"},
        {"YYYY-MM-DD", -115858, "1582-10-15"}, // before it, the Julian calendar's dates
        {"YYYY-MM-DD NN", -115859, "1582-10-04 Thu"},
        {"D.M.YYYY", -693593, "3.1.0001"},
        {"YYYY-MM-DD", -693960, "-0001-01-02"}, // no year 0: the year before 1 is -1
        {"YY-MM-DD", -694325, "-2-01-02"},
        {"YYYY-MM-DD", -700000, "-0018-06-20"},
        {"HH:MM:SS.000000000", 2000000.5, "12:00:00.000000000"}, // no count of days overflows
        {"[HH]:MM", 1e7, "240000000:00"},
        {"HH:MM:SS", 1e7 + 0.75, "18:00:00"},
    });
}

TEST(ShownText, TheLanguageGivesNamesSignsAndWords) {
    const DisplayLocale& fr = *localeNamed("fr");
    const DisplayLocale& de = *localeNamed("de-DE");
    const double moment = 37653.5;
    expectAll({{"#,##0.00", kNumber, "1\xc2\xa0" "234,57"},
               {"General", -kNumber, "-1234,5678"},
               {"NNNND MMMM YYYY", moment, "samedi 1 f\xc3\xa9vrier 2003"},
               {"DDD D MMM", moment, "sam. 1 f\xc3\xa9vr."},
               {"QQ", moment, "1er trimestre"},
               {"Q", moment, "T1"},
               {"WW", kDate2, "52"}, // ISO weeks
               {"H:MM AM/PM", 0.75, "6:00 PM"}},
              fr);
    expectAll({{"#,##0.00", kNumber, "1.234,57"},
               {"NNNND. MMMM YYYY", moment, "Samstag, 1. Februar 2003"},
               {"MMM", 37682, "M\xc3\xa4r"},
               {"QQ", 37820, "3. Quartal"},
               {"HH:MM:SS.00", kTime1, "04:05:06,00"},
               {"H:MM:SS AM/PM", kTime2, "11:24:25 nachm."},
               {"h:mm a/p", 0.25, "6:00 a"}},
              de);
    std::string out;
    const ShownFormat general;
    general.renderBoolean(true, ShownContext{fr, kDayZero}, out);
    general.renderBoolean(false, ShownContext{de, kDayZero}, out);
    general.renderBoolean(true, ShownContext{englishLocale(), kDayZero}, out);
    EXPECT_EQ(out, "VRAIFALSCHTRUE");
    out.clear();
    ShownFormat::fromCode("0.00")->renderBoolean(true, ShownContext{englishLocale(), kDayZero}, out);
    EXPECT_EQ(out, "1.00");
    EXPECT_EQ(localeNamed("1036"), &fr);
    EXPECT_EQ(localeOfLanguage(2055), &de); // Swiss German: German names
    EXPECT_EQ(localeNamed("xx"), nullptr);
}

// The parts as the format table keeps them, French: what the filter hands
// on with option 117.
FormatSection section(std::vector<FormatPart> parts, uint16_t type, bool thousands = false, uint32_t op = 0,
                      std::string colour = "") {
    FormatSection s;
    s.parts = std::move(parts);
    s.type = type;
    s.thousands = thousands;
    s.op = op;
    s.colour = std::move(colour);
    return s;
}

TEST(ShownText, PartsOfTheTableWhateverTheLanguageOfTheCode) {
    const FormatPart digits1{kFormatPartDigits, "#"}, group{kFormatPartThousands, "\xc2\xa0"},
        digits3{kFormatPartDigits, "##0"}, decimal{kFormatPartDecimal, ","}, digits2{kFormatPartDigits, "00"},
        minus{kFormatPartText, "-"};
    // 112: #\xa0##0,00;[RED]-#\xa0##0,00
    const auto money = ShownFormat::fromSections(
        {section({digits1, group, digits3, decimal, digits2}, 16, true, kFormatOperatorGreaterEqual),
         section({minus, digits1, group, digits3, decimal, digits2}, 16, true, 0, "RED")});
    ASSERT_TRUE(money);
    EXPECT_EQ(shown(*money, -kNumber), "-1,234.57");
    EXPECT_EQ(shown(*money, kNumber, *localeNamed("fr")), "1\xc2\xa0" "234,57");
    // 36 JJ/MM/AAAA and 38 NNNNJ MMMM AAAA
    const FormatPart sep{kFormatPartDateSeparator, "/"}, space{kFormatPartText, " "};
    const auto date = ShownFormat::fromSections(
        {section({{kFormatPartDay2, "JJ"}, sep, {kFormatPartMonth2, "MM"}, sep, {kFormatPartYear, "AAAA"}}, 2)});
    const auto longDate = ShownFormat::fromSections({section(
        {{kFormatPartWeekdayNameAndSeparator, "NNNN"}, {kFormatPartDay, "J"}, space, {kFormatPartMonthName, "MMMM"},
         space, {kFormatPartYear, "AAAA"}},
        2)});
    ASSERT_TRUE(date && longDate);
    EXPECT_EQ(shown(*date, kDate1), "01/02/2003");
    EXPECT_EQ(shown(*longDate, kDate1, *localeNamed("fr")), "samedi 1 f\xc3\xa9vrier 2003");
    // 46 [HH]:MM:SS,00
    const FormatPart colon{kFormatPartTimeSeparator, ":"}, bracketOpen{kFormatPartSymbol, "["},
        bracketClose{kFormatPartSymbol, "]"};
    const auto elapsed = ShownFormat::fromSections({section({bracketOpen, {kFormatPartHour2, "HH"}, bracketClose, colon,
                                                             {kFormatPartMinute2, "MM"}, colon, {kFormatPartSecond2, "SS"},
                                                             {kFormatPartTimeHundredths, ","}, {kFormatPartDigits, "00"}},
                                                            4, true)});
    ASSERT_TRUE(elapsed);
    EXPECT_EQ(shown(*elapsed, kTime2), "47:24:25.00");
    // 5127 [>0]#\xa0##0"    ";[<0]-#\xa0##0"    ";" -    ";@
    FormatSection positive = section({digits1, group, digits3, {kFormatPartText, "    "}}, 16, true, kFormatOperatorGreater);
    FormatSection negative = section({minus, digits1, group, digits3, {kFormatPartText, "    "}}, 16, true, kFormatOperatorLess);
    const auto accounting = ShownFormat::fromSections(
        {positive, negative, section({{kFormatPartText, " -    "}}, 1),
         section({{kFormatPartSymbol, "@"}, {kFormatPartText, " "}}, 256)});
    ASSERT_TRUE(accounting);
    EXPECT_EQ(shown(*accounting, 1234), "1,234    ");
    EXPECT_EQ(shown(*accounting, -1234), "-1,234    ");
    EXPECT_EQ(shown(*accounting, 0), " -    ");
    // A currency bracket's syntax is not shown, its sign is.
    const auto francs = ShownFormat::fromSections({section(
        {digits1, group, digits3, space, {kFormatPartRaw, "[$"}, {kFormatPartText, "F"}, {kFormatPartRaw, "-40C"},
         {kFormatPartRaw, "]"}},
        8, true)});
    ASSERT_TRUE(francs);
    EXPECT_EQ(shown(*francs, 1234), "1,234 F");
}

TEST(ShownText, WhatCannotBeShownSaysWhy) {
    struct Bad {
        const char* code;
        const char* why;
    };
    for (const Bad& b : std::vector<Bad>{{"0\"", "an unclosed quote"},
                                         {"[~jewish]DD/MM/YYYY", "the bracket [~jewish]"},
                                         {"[>]0", "a condition without a number"},
                                         {"0\\", "a backslash at the end"}}) {
        std::string why;
        EXPECT_FALSE(ShownFormat::fromCode(b.code, &why)) << b.code;
        EXPECT_EQ(why, b.why) << b.code;
    }
    std::string why;
    EXPECT_FALSE(ShownFormat::fromSections({section({{kFormatPartCalendarBracket, "[~"}, {kFormatPartCalendar, "jewish"},
                                                     {kFormatPartCalendarBracket, "]"}, {kFormatPartDay, "D"}},
                                                    2)},
                                           &why));
    EXPECT_EQ(why, "a calendar of its own");
    EXPECT_FALSE(ShownFormat::fromSections({section({{77, "?"}}, 16)}, &why));
    EXPECT_EQ(why, "a part of kind 77 in a number");
}

} // namespace
