// The character attributes of edit cells (options 115 and 120): each
// attribute a paragraph keeps, its item read from the array of its which id
// in the style list (pool flag 0) or in the list the cell embeds, before the
// cell's text; items that are not there and arrays of other kinds left out.
#include <gtest/gtest.h>

#include <algorithm>

#include "filter_harness.h"
#include "sample_files.h"
#include "host/services/host_control.h"
#include "sdc/fixtures/document.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

class TextRuns : public ::testing::Test {
protected:
    void SetUp() override {
        host::setOption(kOptionWorkbookCalls, 1);
        host::setOption(kOptionTextRuns, 1);
    }
    void TearDown() override {
        host::clearOption(kOptionWorkbookCalls);
        host::clearOption(kOptionTextRuns);
    }
};

fx::Bytes Bytes(const std::string& s) {
    return fx::Bytes(s.begin(), s.end());
}

fx::Bytes Colour(uint32_t rgb) {
    auto channel = [&](int shift) { return fx::le16(uint16_t(((rgb >> shift) & 0xFF) * 257)); };
    return fx::cat({fx::le16(0x8000), channel(16), channel(8), channel(0)});
}

// The arrays a real file's style list holds, by slot and which id, with the
// items the paragraphs below refer to.
std::vector<fx::ItemEntry> CharacterArrays() {
    return {
        fx::itemArrayEntry(10017, 4005, {{0, Colour(0)}, {1, Colour(0xFF0000)}}),
        // u8 family, u8 pitch, u8 character set, the name, the style's name.
        fx::itemArrayEntry(10007, 4006, {{0, fx::cat({{2, 2, 1}, fx::le16(11), Bytes("Courier New"), fx::le16(0)})}}),
        fx::itemArrayEntry(10015, 4007, {{0, fx::cat({fx::le16(282), fx::le16(100), fx::le16(13)})}}),
        fx::itemArrayEntry(10009, 4009, {{0, {5}}, {2, {8}}}),  // index 1 was given back: index 2 stands second
        fx::itemArrayEntry(10021, 4015, {{0, {100, 0, 0}}, {1, {58, 0x9B, 0xFF}}}),
        fx::itemArrayEntry(10012, 4013, {{0, {1}}}),  // outline: no workbook shows it
    };
}

fx::Paragraph WithAttributes(std::string text, std::vector<fx::Attr> attrs) {
    fx::Paragraph p = fx::para(std::move(text));
    p.attrs = std::move(attrs);
    return p;
}

fx::EditObject TwoParagraphs() {
    fx::EditObject obj;
    obj.paragraphs = {WithAttributes("Hello world", {{4006, 0, 0, 5},     // a font over "Hello"
                                                     {4007, 0, 0, 5},     // 282 hundredths of a mm: 8 pt
                                                     {4009, 2, 0, 5},     // bold, by its stored index
                                                     {4005, 1, 6, 11},    // red
                                                     {4015, 1, 6, 11},    // lowered
                                                     {4009, 7, 0, 3},     // no item 7: left out
                                                     {4013, 0, 0, 11},    // outline: left out
                                                     {4999, 0, 0, 1},     // no such array: left out
                                                     {4005, 0, 9, 99}}),  // cut at the paragraph's end
                      WithAttributes("two", {{4005, 1, 0, 3}})};
    obj.tail = fx::Bytes(12, 0);
    return obj;
}

std::vector<std::string> RunsAndCell(const std::string& trace) {
    std::vector<std::string> found;
    for (const std::string& line : TraceLines(trace))
        if (line.rfind("OutTextRun", 0) == 0 || line.rfind("OutTextCell", 0) == 0) found.push_back(line);
    return found;
}

const std::vector<std::string> kExpected = {
    "OutTextRun 0 5 1 0 \"Courier New\"", "OutTextRun 0 5 2 160",     "OutTextRun 0 5 3 8",
    "OutTextRun 6 11 7 16711680",         "OutTextRun 6 11 8 4294967195 58", "OutTextRun 9 11 7 0",
    "OutTextRun 12 15 7 16711680",        "OutTextCell 0 0 0",
};

TEST_F(TextRuns, EachAttributeWithItsItemBeforeTheCellFromTheStyleList) {
    fx::Document doc;
    for (const fx::ItemEntry& e : CharacterArrays()) doc.styles.styles.entries.push_back(e);
    doc.sheet("s").edit(0, 0, TwoParagraphs());
    EXPECT_EQ(RunsAndCell(Trace(doc.streams())), kExpected);
}

// The Calc 4 sample keeps its cells' items in lists of their own, the
// Calc 5 sample in the style list: the same document gives the same runs.
TEST_F(TextRuns, TheListsEditCellsEmbedGiveWhatTheStyleListGives) {
    const std::string missing = sample_files::MissingOf({"cellformats-calc4.sdc", "cellformats-calc5.sdc"});
    if (!missing.empty()) GTEST_SKIP() << missing;
    const auto embedded = RunsAndCell(TraceFile(sample_files::Path("cellformats-calc4.sdc")));
    EXPECT_EQ(embedded, RunsAndCell(TraceFile(sample_files::Path("cellformats-calc5.sdc"))));
    // Font A19: eleven stretches, each of its own look; every one of the 43 edit cells has some.
    EXPECT_EQ(std::count(embedded.begin(), embedded.end(), "OutTextRun 51 61 8 4294967195 58"), 1);
    EXPECT_EQ(std::count(embedded.begin(), embedded.end(), "OutTextRun 83 86 7 16711680"), 1);
    EXPECT_EQ(std::count_if(embedded.begin(), embedded.end(), [](const std::string& l) { return l.rfind("OutTextRun", 0) == 0; }),
              284);
}

TEST_F(TextRuns, NoneWithoutTheOptionOrTheWorkbookCalls) {
    fx::Document doc;
    for (const fx::ItemEntry& e : CharacterArrays()) doc.styles.styles.entries.push_back(e);
    doc.sheet("s").edit(0, 0, TwoParagraphs());
    host::clearOption(kOptionTextRuns);
    EXPECT_EQ(RunsAndCell(Trace(doc.streams())), std::vector<std::string>{"OutTextCell 0 0 0"});
    host::setOption(kOptionTextRuns, 1);
    host::clearOption(kOptionWorkbookCalls);
    EXPECT_EQ(RunsAndCell(Trace(doc.streams())), std::vector<std::string>{"OutTextCell 0 0 0"});
}

}  // namespace
}  // namespace sdc::test
