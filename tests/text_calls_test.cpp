// Texts in whole runs of bytes (option 119, OutText): each run stands for
// the OutChar calls it replaces, so that expanding them gives back the
// byte-by-byte trace exactly, for every document, window and option; they
// are made only for a host that asks and registered OutText.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "filter_harness.h"
#include "sample_files.h"
#include "host/services/host_control.h"
#include "sdc/fixtures/document.h"
#include "sdc/fixtures/seeds.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

class TextCalls : public ::testing::Test {
protected:
    void TearDown() override {
        for (uint32_t option : {kOptionTextCalls, kOptionReaderBufferKiB, kOptionCellFormats, kOptionFullTimeStamps,
                                kOptionWorkbookCalls, kOptionSalvage})
            host::clearOption(option);
    }
};

// Texts of every kind: long ones (past a small window), line feeds, tabs and
// a NUL inside, paragraphs, a style's text, properties with a user field.
fx::StreamMap TextHeavy() {
    fx::Document doc;
    std::string longText;
    for (int i = 0; i < 300; ++i) longText += "0123456789";
    longText[1000] = '\n';
    longText[2047] = '\t';
    fx::SheetBuilder& sheet = doc.sheet("Texts");
    sheet.text(0, 0, std::string("ab\tc\nd\0e", 8))
        .text(0, 1, longText)
        .text(0, 2, "\n\t")
        .text(1, 0, "x")
        .edit(1, 1, {"one", "two\tthree", ""})
        .formulaText(2, 0, "result")
        .number(2, 1, 4);
    // Every length up to 17 with a tab, a line feed, a NUL or the first byte
    // above them at every place: each side of where a text's words, looked
    // at whole, meet and overlap.
    const char marks[] = {'\t', '\n', '\0', '\x0B'};
    for (uint8_t kind = 0; kind < 4; ++kind) {
        uint16_t row = 0;
        for (uint32_t length = 1; length <= 17; ++length) {
            for (uint32_t at = 0; at < length; ++at) {
                std::string text(length, 'a');
                text[at] = marks[kind];
                sheet.text(uint8_t(3 + kind), row++, text);
            }
        }
    }
    doc.info.title.text = "Title\nwith a line";
    doc.info.comment.text = std::string(200, 'c');
    doc.info.user[0] = fx::UserField(fx::FixedText{"Field"}, fx::FixedText{"Value"});
    doc.info.number = 1234;
    return doc.streams();
}

// Edit objects whose lengths run past them: their paragraphs' reads fault.
fx::StreamMap DamagedEdits() {
    auto object = [](auto change) {
        fx::EditObject o;
        o.paragraphs = {fx::para("one\tx"), fx::para("two"), fx::para(std::string(300, 'p'))};
        o.tail = fx::Bytes(12, 0);
        change(o);
        return o;
    };
    fx::Document doc;
    doc.sheet("Edits")
        .edit(0, 0, object([](fx::EditObject& o) { o.paragraphCount = 60000; }))
        .edit(0, 1, object([](fx::EditObject& o) { o.paragraphs[1].textLength = 5000; }))
        .edit(0, 2, object([](fx::EditObject& o) { o.paragraphs[2].textLength = 301; }))
        .edit(0, 3, object([](fx::EditObject& o) { o.paragraphs[0].attrCount = 9000; }))
        .edit(0, 4, object([](fx::EditObject& o) { o.paragraphs[1].styleLength = 65535; }))
        .text(0, 5, "next");
    return doc.streams();
}

std::vector<std::pair<std::string, fx::StreamMap>> Documents() {
    std::vector<std::pair<std::string, fx::StreamMap>> docs = {{"text-heavy", TextHeavy()},
                                                               {"damaged edits", DamagedEdits()},
                                                               {"example", fx::exampleDocument().streams()}};
    for (fx::Seed& seed : fx::seedDocuments()) docs.emplace_back(seed.name, std::move(seed.streams));
    return docs;
}

int CountLines(const std::string& trace, const std::string& prefix) {
    int n = 0;
    for (const std::string& line : TraceLines(trace)) n += line.rfind(prefix, 0) == 0;
    return n;
}

// With text calls no OutChar is left but those of the number formats' elements.
bool OnlyFormatChars(const std::string& trace) {
    bool inFormat = false;
    for (const std::string& line : TraceLines(trace)) {
        if (line.rfind("OutTagBegin 0xA0100000", 0) == 0) inFormat = true;
        if (line.rfind("OutTagEnd 0xA0100000", 0) == 0) inFormat = false;
        if (!inFormat && line.rfind("OutChar ", 0) == 0) return false;
    }
    return true;
}

TEST_F(TextCalls, ExpandedTheyAreTheByteByByteCalls) {
    struct Options {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> set;
    };
    const Options optionSets[] = {
        {"none", {}},
        {"cell formats", {{kOptionCellFormats, 1}, {kOptionFullTimeStamps, 1}}},
        {"workbook calls", {{kOptionWorkbookCalls, 1}}},
        {"salvage", {{kOptionSalvage, 1}}},
    };
    const uint32_t windows[] = {0, 1, 64};  // KiB; 0: the filter's own 2048 bytes
    int textCalls = 0;
    for (const auto& [name, streams] : Documents()) {
        for (const Options& options : optionSets) {
            for (uint32_t window : windows) {
                for (int32_t stopEveryCell : {0, 1}) {
                    SCOPED_TRACE(name + ", " + options.name + ", window " + std::to_string(window) +
                                 (stopEveryCell ? ", a stop after every cell" : ""));
                    for (const auto& [option, value] : options.set) host::setOption(option, value);
                    if (window) host::setOption(kOptionReaderBufferKiB, window);
                    TraceRun run;
                    run.answers.cellEndBreak = stopEveryCell;
                    host::clearOption(kOptionTextCalls);
                    const std::string plain = Trace(streams, run);
                    host::setOption(kOptionTextCalls, 1);
                    const std::string shown = Trace(streams, run);
                    run.textCallsAsChars = true;
                    EXPECT_EQ(Trace(streams, run), plain);
                    EXPECT_TRUE(OnlyFormatChars(shown));
                    textCalls += CountLines(shown, "OutText ");
                    TearDown();
                }
            }
        }
    }
    EXPECT_GT(textCalls, 1000);
}

TEST_F(TextCalls, ExpandedTheyAreTheByteByByteCallsOfTheSamples) {
    SKIP_WITHOUT_SAMPLES();
    for (const auto& entry : std::filesystem::directory_iterator(sample_files::Folder())) {
        if (entry.path().extension() != ".sdc") continue;
        SCOPED_TRACE(entry.path().filename().string());
        for (uint32_t window : {1u, 64u}) {
            host::setOption(kOptionReaderBufferKiB, window);
            host::setOption(kOptionWorkbookCalls, 1);
            host::clearOption(kOptionTextCalls);
            const std::string plain = TraceFile(entry.path().string());
            host::setOption(kOptionTextCalls, 1);
            TraceRun expanded;
            expanded.textCallsAsChars = true;
            EXPECT_EQ(TraceFile(entry.path().string(), expanded), plain);
            const std::string shown = TraceFile(entry.path().string());
            EXPECT_TRUE(OnlyFormatChars(shown));
            EXPECT_GT(CountLines(shown, "OutText "), 0);
        }
    }
}

TEST_F(TextCalls, RunsBetweenLineFeedsAndTabsAndPiecesOfALongText) {
    host::setOption(kOptionTextCalls, 1);
    host::setOption(kOptionReaderBufferKiB, 1);
    const std::vector<std::string> lines = TraceLines(AfterFirstSection(Trace(TextHeavy())));
    auto from = [&](const std::string& first, size_t count) {
        auto at = std::find(lines.begin(), lines.end(), first);
        EXPECT_NE(at, lines.end()) << first;
        return std::vector<std::string>(at, at + std::min<size_t>(count, size_t(lines.end() - at)));
    };
    EXPECT_EQ(from("OutText 2 \"ab\"", 7), (std::vector<std::string>{
                                              "OutText 2 \"ab\"", "OutSpecialChar 1", "OutText 1 \"c\"",
                                              "OutBreak 1 0", "OutText 3 \"d\\x00e\"", "OutSpecialChar 13",
                                              "OutBreak 4 0"}));
    // A text only line feed and tab: no run at all.
    const std::vector<std::string> controls = {"OutTextCell 0 0 0", "OutBreak 1 0", "OutSpecialChar 1",
                                               "OutSpecialChar 13"};
    EXPECT_NE(std::search(lines.begin(), lines.end(), controls.begin(), controls.end()), lines.end());
    // Paragraphs: a line feed between them, the last one empty.
    EXPECT_EQ(from("OutText 3 \"one\"", 6),
              (std::vector<std::string>{"OutText 3 \"one\"", "OutBreak 1 0", "OutText 3 \"two\"", "OutSpecialChar 1",
                                        "OutText 5 \"three\"", "OutBreak 1 0"}));
    // The 3000-byte text under a 1 KiB window: pieces in a row, each at most
    // what one read gives, that join to the text around its line feed and tab.
    std::string joined;
    size_t pieces = 0;
    auto at = std::find(lines.begin(), lines.end(), "OutText 2 \"ab\"");
    at = std::find(at, lines.end(), "OutTextCell 0 0 0");
    for (++at; at != lines.end() && *at != "OutSpecialChar 13"; ++at) {
        if (at->rfind("OutText ", 0) == 0) {
            const size_t quote = at->find('"');
            joined += at->substr(quote + 1, at->size() - quote - 2);
            ++pieces;
        } else {
            joined += *at == "OutBreak 1 0" ? "\n" : *at == "OutSpecialChar 1" ? "\t" : "?";
        }
    }
    std::string longText;
    for (int i = 0; i < 300; ++i) longText += "0123456789";
    longText[1000] = '\n';
    longText[2047] = '\t';
    EXPECT_EQ(joined, longText);
    EXPECT_GE(pieces, 4u);  // three runs, one of them cut where the window ends
    // Properties: one run each, the line feed of a property inside it; the
    // revision's digits; a user field's name in its own bracket.
    const std::vector<std::string> summary = TraceLines(FirstSection(Trace(TextHeavy())));
    for (const char* line : {"OutText 17 \"Title\\x0awith a line\"", "OutText 4 \"1234\"", "OutText 5 \"Field\"",
                             "OutText 5 \"Value\""})
        EXPECT_NE(std::find(summary.begin(), summary.end(), line), summary.end()) << line;
    EXPECT_EQ(CountLines(FirstSection(Trace(TextHeavy())), "OutText 200 "), 1);
}

TEST_F(TextCalls, OnlyForAHostThatAsksAndRegistersThem) {
    const fx::StreamMap streams = TextHeavy();
    const std::string plain = Trace(streams);
    ASSERT_EQ(CountLines(plain, "OutText "), 0);
    host::setOption(kOptionTextCalls, 0);
    EXPECT_EQ(Trace(streams), plain) << "option 0";
    host::setOption(kOptionTextCalls, 1);
    TraceRun withheld;
    withheld.driver.withheldRoutines = {kOutText};
    EXPECT_EQ(Trace(streams, withheld), plain) << "OutText not registered";
    EXPECT_NE(Trace(streams), plain);
}

}  // namespace
}  // namespace sdc::test
