// The sub-formats of the number formats (option 117): each held key's
// condition, kept numbers, colour and parts right after its OutNumberFormat,
// the system language once before the first; nothing of it without the
// option, and a trace that is otherwise the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_harness.h"
#include "sample_files.h"
#include "host/services/host_control.h"
#include "sdc/fixtures/document.h"
#include "sdc/fixtures/numfmt.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

class FormatSections : public ::testing::Test {
protected:
    void SetUp() override { host::setOption(kOptionWorkbookCalls, 1); }
    void TearDown() override {
        host::clearOption(kOptionWorkbookCalls);
        host::clearOption(kOptionFormatSections);
    }
};

constexpr int16_t kText = -1, kDigits = -5, kDecimal = -6, kThousands = -7, kDateSep = -18;

fx::SubFormat Parts(std::vector<std::pair<std::string, int16_t>> parts, std::array<uint16_t, 4> numbers = {},
                    uint16_t type = 16, uint8_t thousands = 0, std::string colour = "") {
    fx::SubFormat sub;
    sub.symbols = std::move(parts);
    sub.a = type;
    sub.b = thousands;
    sub.c = numbers;
    sub.colour = std::move(colour);
    return sub;
}

// A French table: a date, a number with a red negative part, a key whose
// part holds a NUL; and a built-in key the table leaves out.
fx::Document Document() {
    fx::FormatTable t;
    t.language1 = 1036;
    fx::FormatEntry date{100, "JJ/MM/AAAA", fx::format_type::kDate | fx::format_type::kUser};
    date.sub[0] = Parts({{"JJ", 17}, {"/", kDateSep}, {"MM", 7}, {"/", kDateSep}, {"AAAA", 21}}, {}, 2);
    fx::FormatEntry money{200, "# ##0,00;[RED]-# ##0,00", fx::format_type::kNumber | fx::format_type::kUser};
    money.op1 = 6;
    money.sub[0] = Parts({{"#", kDigits}, {" ", kThousands}, {"##0", kDigits}, {",", kDecimal}, {"00", kDigits}},
                         {0, 4, 2, 0}, 16, 1);
    money.sub[1] = Parts({{"-", kText}, {"#", kDigits}, {" ", kThousands}, {"##0", kDigits}, {",", kDecimal}, {"00", kDigits}},
                         {0, 4, 2, 0}, 16, 1, "RED");
    fx::FormatEntry odd{300, "0", fx::format_type::kNumber | fx::format_type::kUser};
    odd.sub[0] = Parts({{std::string("0\0", 2), kDigits}});
    t.entries = {date, money, odd};
    fx::ItemPool pool;
    pool.numberFormats({{0, 100}, {1, 200}, {2, 300}, {3, 5010}});
    std::vector<fx::PoolItem> sets;
    for (uint16_t i = 0; i < 4; ++i) sets.push_back(fx::attributeSetItem(i, "", {{fx::kNumberFormatWhich, fx::kNumberFormatSlot, i}}));
    pool.attributeSets(sets);
    fx::Document doc;
    auto& s = doc.sheet("s");
    for (uint16_t row = 0; row < 4; ++row) s.number(0, row, row);
    s.blockRecord(0, fx::attributeRunsRecord({{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    doc.styles.before.push_back(pool.record());
    doc.prologue.push_back(t.record());
    return doc;
}

std::vector<std::string> FormatLines(const std::string& trace) {
    std::vector<std::string> found;
    for (const std::string& line : TraceLines(trace))
        if (line.rfind("OutNumberFormat", 0) == 0 || line.rfind("OutFormatLanguage", 0) == 0) found.push_back(line);
    return found;
}

TEST_F(FormatSections, EachSubFormatWithItsPartsAfterItsFormatOnlyWhenAsked) {
    const fx::Document doc = Document();
    const std::string without = Trace(doc.streams());
    host::setOption(kOptionFormatSections, 1);
    const std::string with = Trace(doc.streams());
    EXPECT_EQ(FormatLines(with),
              (std::vector<std::string>{
                  "OutFormatLanguage 1036",
                  "OutNumberFormat 100 3 1033 \"DD/MM/YYYY\"",
                  "OutNumberFormatSection 100 0 0 0 0 2 0 0 0 0 0 0 5 17 2 65518 1 7 2 65518 1 21 4 \"JJ/MM/AAAA\"",
                  "OutNumberFormat 200 17 1033 \"#,##0.00;[Red]-#,##0.00\"",
                  "OutNumberFormatSection 200 0 6 0 0 16 1 0 4 2 0 0 5 65531 1 65529 1 65531 3 65530 1 65531 2 "
                  "\"# ##0,00\"",
                  "OutNumberFormatSection 200 1 0 0 0 16 1 0 4 2 0 3 6 65535 1 65531 1 65529 1 65531 3 65530 1 65531 2 "
                  "\"-# ##0,00RED\"",
                  // a NUL cannot travel in the text: the code alone
                  "OutNumberFormat 300 17 1036 \"0\"",
                  "OutNumberFormat 5010 128 1033 \"0%\"",
              }));
    // Only lines added: without them the trace is the one without the option.
    std::string rest;
    for (const std::string& line : TraceLines(with))
        if (line.rfind("OutNumberFormatSection", 0) != 0 && line.rfind("OutFormatLanguage", 0) != 0) rest += line + "\n";
    EXPECT_EQ(rest, without);
    for (const std::string& line : TraceLines(without)) EXPECT_EQ(line.rfind("OutNumberFormatSection", 0), std::string::npos);
}

TEST_F(FormatSections, TheSamplesGiveEveryHeldKeysSubFormats) {
    SKIP_WITHOUT_SAMPLES("cellformats-calc5.sdc");
    host::setOption(kOptionFormatSections, 1);
    const std::string trace = TraceFile(SamplePath("cellformats-calc5.sdc"));
    if (trace.empty()) GTEST_SKIP() << "the sample files are not there";
    const std::vector<std::string> lines = FormatLines(trace);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "OutFormatLanguage 1036");
    // [>0]#\xa0##0"    ";[<0]-#\xa0##0"    ";" -    ";@ is not used; the
    // elapsed hours with hundredths of key 46 are not either. Key 118 is:
    bool found = false;
    for (const std::string& line : lines)
        found = found || line == "OutNumberFormatSection 118 0 0 0 0 4 0 0 0 0 1 0 7 10 1 65517 1 5 2 65517 1 13 2 65535 "
                                 "1 2 5 \"H:MM:SS AM/PM\"";
    EXPECT_TRUE(found);
}

} // namespace
} // namespace sdc::test
