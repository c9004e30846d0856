// Edit (rich-text) cells: paragraphs joined into one cell, the layouts with
// and without an embedded item pool, the style lookup, and objects whose
// counts and lengths do not fit.
#include <gtest/gtest.h>

#include <functional>

#include "filter/filter_instance.h"
#include "filter_harness.h"
#include "sdc/fixtures/document.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

const std::string kNextRow = Text("next");  // a plain text cell right below the edit cell
const std::string kEnd = "OutBreak 2 0\n= VwStreamRead 0\nOutBreak 2 0\n= VwStreamSection 0\n";

fx::EditObject Paragraphs(std::vector<fx::Paragraph> paragraphs) {
    fx::EditObject obj;
    obj.paragraphs = std::move(paragraphs);
    obj.tail = fx::Bytes(12, 0);
    return obj;
}

// A paragraph as real files write it: a style name, paragraph items and
// several character attributes.
fx::Paragraph Rich(std::string text, uint16_t firstItem = 4001) {
    fx::Paragraph p = fx::para(std::move(text), firstItem);
    p.style = "Standard";
    p.family = 0x100;
    p.items = fx::Bytes(12, 0x33);
    p.attrs.push_back({4002, 1, 0, 3});
    p.attrs.push_back({4003, 2, 1, 2});
    return p;
}

std::string Cells(const fx::Document& doc) { return AfterFirstSection(Trace(doc.streams())); }

struct EditCase {
    const char* what;
    std::function<fx::EditObject()> object;
    std::string expected;  // before the cell on the next row
};

TEST(EditCells, OneEntryIsOneCell) {
    const EditCase cases[] = {
        {"two plain paragraphs", [] { return Paragraphs({fx::para("ab"), fx::para("c")}); }, Text("ab\nc")},
        {"paragraphs with items, a style name and several attributes",
         [] { return Paragraphs({Rich("Text in first line."), Rich("Text in second line.")}); },
         Text("Text in first line.\nText in second line.")},
        {"an empty paragraph between two", [] { return Paragraphs({fx::para("a"), fx::para(""), fx::para("b")}); },
         Text("a\n\nb")},
        {"a single empty paragraph closes a cell that never began", [] { return Paragraphs({fx::para("")}); },
         "OutSpecialChar 13\nOutBreak 4 0\nOutSkipCells 1 0 0 0\n"},
        {"no paragraphs at all", [] { return Paragraphs({}); }, "OutSkipCells 1 0 0 0\n"},
        {"a single 0xFF byte is no text", [] { return Paragraphs({fx::para("\xff")}); }, "OutSkipCells 1 0 0 0\n"},
        {"an embedded item pool comes before the paragraphs",
         [] {
             fx::EditObject obj = Paragraphs({Rich("Subscript"), Rich("Subscript")});
             obj.poolFlag = 1;
             obj.pool = fx::EmbeddedPool(fx::Bytes(77, 0x5A));
             return obj;
         },
         Text("Subscript\nSubscript")},
    };
    for (const EditCase& c : cases) {
        fx::Document doc;
        doc.sheet("s").edit(0, 0, c.object()).text(0, 1, "next");
        EXPECT_EQ(Cells(doc), c.expected + kNextRow + kEnd) << c.what;
    }
}

// Counts and lengths that do not fit inside the object end the paragraphs:
// what was read so far is the text, and the next entry is found all the same.
TEST(EditCells, ReadsStayInsideTheObject) {
    auto damaged = [](std::function<void(fx::EditObject&)> change) {
        return [change] {
            fx::EditObject obj = Paragraphs({Rich("one"), Rich("two")});
            change(obj);
            return obj;
        };
    };
    const EditCase cases[] = {
        // The twelve bytes after the last paragraph then read as two empty ones.
        {"a paragraph count beyond the object", damaged([](auto& o) { o.paragraphCount = 60000; }),
         Text("one\ntwo\n\n")},
        {"a text length beyond the object", damaged([](auto& o) { o.paragraphs[1].textLength = 5000; }),
         Text("one")},
        {"an attribute count beyond the object", damaged([](auto& o) { o.paragraphs[0].attrCount = 9000; }),
         Text("one")},
        {"a style name beyond the object", damaged([](auto& o) { o.paragraphs[1].styleLength = 65535; }),
         Text("one\ntwo")},
        {"a pool size beyond the object",
         damaged([](auto& o) {
             o.poolFlag = 2;
             o.pool = fx::EmbeddedPool(fx::Bytes(8, 0));
             o.pool->size = 0xFFFFFF;
         }),
         ""},
    };
    for (const EditCase& c : cases) {
        fx::Document doc;
        doc.sheet("s").edit(0, 0, c.object()).text(0, 1, "next");
        std::string expected = c.expected.empty() ? "OutSkipCells 1 0 0 0\n" : c.expected;
        EXPECT_EQ(Cells(doc), expected + kNextRow + kEnd) << c.what;
    }
}

TEST(EditCells, ObjectLengthDecidesWhereTheNextEntryIs) {
    fx::Document doc;
    fx::Entry e = fx::Entry::editOf(0, Paragraphs({fx::para("x")}));
    e.payload = fx::Bytes(33, 0xEE);  // unread bytes inside the object
    e.editLength = uint32_t(fx::encode(e.edit).size() + 33);
    doc.sheet("s").entry(0, e).text(0, 1, "next");
    EXPECT_EQ(Cells(doc), Text("x") + kNextRow + kEnd);
}

fx::Document WithStyleTexts(std::vector<std::string> texts) {
    fx::Document doc;
    doc.styles.style(17, {fx::styleItem("a", "not emitted")});
    doc.styles.textItems(std::move(texts));
    return doc;
}

TEST(EditCells, TheStyleLookupEmitsTheTextItemsOneAfterAnother) {
    fx::Document doc = WithStyleTexts({"first item", "second item"});
    doc.sheet("s")
        .edit(0, 0, Paragraphs({fx::para("\xff", 4022)}))
        .edit(0, 1, Paragraphs({fx::para("\xff", 4022)}))
        .edit(0, 2, Paragraphs({fx::para("\xff", 4022)}))  // past the last item: nothing more
        .text(0, 3, "next");
    EXPECT_EQ(Cells(doc), Text("first item") + Text("second item") + "OutSkipCells 1 0 0 0\n" + kNextRow + kEnd);
}

TEST(EditCells, ParagraphTextThenTheLookedUpText) {
    fx::Document doc = WithStyleTexts({"from the list"});
    doc.sheet("s").edit(0, 0, Paragraphs({fx::para("head"), fx::para("tail", 4022)})).text(0, 2, "next");
    EXPECT_EQ(Cells(doc), Text("head\ntail") + Text("from the list") + kNextRow + kEnd);
}

TEST(EditCells, OtherKeysMoveTheCacheButEmitNothing) {
    fx::Document doc = WithStyleTexts({"t1", "t2"});
    doc.sheet("s")
        .edit(0, 0, Paragraphs({fx::para("\xff", 4022)}))
        .edit(0, 1, Paragraphs({fx::para("\xff", 17)}))    // held by the list: emits nothing
        .edit(0, 2, Paragraphs({fx::para("\xff", 999)}))   // not held: nothing
        .edit(0, 3, Paragraphs({fx::para("\xff", 4022)}))  // searched again: its first item
        .text(0, 4, "next");
    EXPECT_EQ(Cells(doc), Text("t1") + "OutSkipCells 1 0 0 0\nOutSkipCells 1 0 0 0\n" + Text("t1") + kNextRow + kEnd);

    host::MemoryStorage storage(doc.streams());
    std::string trace;
    host::TraceSink sink(trace);
    host::FilterSession session(Filter(), sink);
    ASSERT_EQ(session.open(storage.handle()), 0);
    session.section();
    session.read();
    EXPECT_EQ(session.instance()->session.save.cachedStyle, 4022);
}

TEST(EditCells, WithoutAStyleListParagraphsStillShow) {
    fx::Document doc;
    doc.sheet("s").edit(0, 0, Paragraphs({fx::para("kept", 4022)})).text(0, 1, "next");
    EXPECT_EQ(Cells(doc), Text("kept") + kNextRow + kEnd);
}

// A style list with one text, and an edit cell in A1 whose object carries
// no paragraphs, only a locator of list, which lies after the sheets.
fx::Document WithEmbeddedList(const fx::ItemList& list) {
    fx::Document doc = WithStyleTexts({"looked up"});
    doc.epilogue.push_back(fx::recordChunk(0x4299, {fx::itemListChunk(list)}));
    fx::EditObject obj;
    obj.poolFlag = 1;
    obj.locator = fx::ItemListLocator(list.label);
    obj.writeParagraphs = false;
    doc.sheet("s").edit(0, 0, obj).text(0, 1, "next");
    return doc;
}

// An edit object with an embedded item list: entries 3994 to 4021 lead on to
// the next, 4022 is found, anything else ends the walk.
TEST(EditCells, EmbeddedItemList) {
    struct Case {
        const char* what;
        std::vector<uint16_t> numbers;
        bool found;
    };
    const Case cases[] = {
        {"found at once", {4022}, true},
        {"found after entries that lead on", {3994, 4010, 4021, 4022}, true},
        {"one below the range", {3993, 4022}, false},
        {"one above", {4023, 4022}, false},
    };
    for (const Case& c : cases) {
        fx::ItemList list("embedded");
        for (uint16_t n : c.numbers) list.entries.emplace_back(n, fx::Bytes(6, 0));
        fx::Document doc = WithEmbeddedList(list);
        std::string found = c.found ? Text("looked up") : "OutSkipCells 1 0 0 0\n";
        EXPECT_EQ(Cells(doc), found + kNextRow + kEnd) << c.what;
    }
}

TEST(EditCells, AnEmbeddedListThatPointsBackEnds) {
    fx::ItemList list("embedded");
    list.entries.emplace_back(3999, fx::Bytes(6, 0));
    list.entries.back().label = "loop";
    list.entries.back().next = "loop";  // leads to itself
    fx::Document doc = WithEmbeddedList(list);
    EXPECT_EQ(Cells(doc), "OutSkipCells 1 0 0 0\n" + kNextRow + kEnd);
}

}  // namespace
}  // namespace sdc::test

namespace sdc::test {
namespace {

TEST(StyleLookups, TheFirstEntryOfANumberInChainOrderIsUsed) {
    fx::Document doc;
    doc.styles.style(30, {fx::styleItem("", "x")});
    doc.styles.textItems({"first entry"});
    doc.styles.style(5, {fx::styleItem("", "y")});
    doc.styles.textItems({"second entry"});
    doc.sheet("s").edit(0, 0, Paragraphs({fx::para("\xff", 4022)}));
    EXPECT_EQ(Cells(doc), Text("first entry") + kEnd);
}

// Each lookup of a key the list does not hold is answered without walking
// the list again: the style stream is read once, however many cells ask.
TEST(StyleLookups, TheListIsWalkedOnceForManyCells) {
    fx::Document doc;
    for (uint16_t n = 1; n <= 300; ++n) doc.styles.style(n, {fx::styleItem("", "s")});
    fx::SheetBuilder& sheet = doc.sheet("s");
    for (uint16_t row = 0; row < 400; ++row) sheet.edit(0, row, Paragraphs({fx::para("c", uint16_t(1000 + row % 2))}));
    host::MemoryStorage storage(doc.streams());
    std::string trace;
    {
        host::TraceSink sink(trace);
        host::runDocument(Filter(), storage.handle(), sink);
    }
    EXPECT_EQ(Sheets(trace).at(0).cells.size(), 400u);
    size_t styleBytes = storage.streams()[fx::kStyleStream].size();
    EXPECT_LE(storage.callsOn(fx::kStyleStream).reads, styleBytes / 2048 * 2 + 4);
}

}  // namespace
}  // namespace sdc::test
