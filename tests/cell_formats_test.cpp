// Date and time formats of constant numbers (option 113): the chain from a
// column block's attribute runs through the style stream's item pool to the
// document's format table, what a damaged link costs, the option off, and
// the two real cell-format documents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "filter_harness.h"
#include "sample_files.h"
#include "host/services/host_control.h"
#include "sdc/fixtures/document.h"
#include "sdc/fixtures/numfmt.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;
using Cells = std::map<std::pair<uint32_t, uint32_t>, int>;  // (column, row) -> format number

class CellFormats : public ::testing::Test {
protected:
    void TearDown() override {
        host::clearOption(kOptionCellFormats);
        host::clearOption(kOptionSalvage);
    }
};

void FormatsOn() { host::setOption(kOptionCellFormats, 1); }
// Removes the option instead of setting it to 0; OptionOffOrZeroGivesTheGeneralTrace checks that
// both read the same.
void FormatsOff() { host::clearOption(kOptionCellFormats); }

// One document run over an in-memory storage: the trace, with every child
// stream and every host block given back at the end.
std::string RunDocument(const fx::StreamMap& streams) {
    // These host counters run on from one document to the next, so a run is judged by what they
    // were before it. The storage is new here, so its own counters are compared with 0.
    uint64_t blocks = host::liveBlocks();
    uint64_t misuses = host::misuseCount();
    host::MemoryStorage storage(streams);
    std::string trace;
    {
        // The inner scope ends the sink before the blocks are counted and the trace is returned.
        host::TraceSink sink(trace);
        host::runDocument(Filter(), storage.handle(), sink);
    }
    EXPECT_EQ(storage.childrenOpen(), 0u);
    EXPECT_EQ(storage.misuses(), 0u);
    EXPECT_EQ(host::liveBlocks(), blocks);
    EXPECT_EQ(host::misuseCount(), misuses);
    return trace;
}

std::vector<std::string> SplitLines(const std::string& text) {
    // A newline at the end of the text adds no empty line, so each entry is one line of the trace.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The traces agree call for call except that some number cells begin in a
// format: returns how many, or -1 when anything else differs.
int FormattedCellsBetween(const std::string& off, const std::string& on) {
    auto a = SplitLines(off), b = SplitLines(on);
    if (a.size() != b.size()) return -1;
    int formatted = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        // The difference is accepted one way only: a general cell start in the off trace against a
        // formatted one in the on trace. rfind from place 0 is a prefix test, which leaves the
        // format number free. A format that is lost or exchanged gives -1.
        if (a[i] != "OutDataCell 0 0 0" || b[i].rfind("OutDataCell 2 0 ", 0) != 0) return -1;
        ++formatted;
    }
    return formatted;
}

Cells FormatsOf(const std::string& trace) {
    // Looks at the first sheet alone, which is all that the small documents have. A trace without
    // a sheet gives an empty map, so the caller's comparison reports it.
    auto sheets = Sheets(trace);
    return sheets.empty() ? Cells{} : Cells(sheets[0].formats.begin(), sheets[0].formats.end());
}

// ---- The small document of the chain -----------------------------------------

constexpr uint16_t kWhich = fx::kNumberFormatWhich;
constexpr uint16_t kSlot = fx::kNumberFormatSlot;

// Number-format items (index, key): a stored date key, a built-in time key, a
// stored plain number, a built-in date-and-time key.
const std::vector<std::pair<uint16_t, uint32_t>> kFormatItems = {
    {0, 0}, {1, 100}, {2, 5041}, {3, 101}, {4, 5050}};

// An entry names a which id, a slot and an item index, and kFormatItems turns that index into a
// key: set 4 leads to item 4 and so to key 5050. Two links are broken on purpose: set 6 asks for
// item 9, which does not exist, and no set has index 7, although a run in kRuns names it.
std::vector<fx::PoolItem> AttributeSets(uint16_t which) {
    return {
        fx::attributeSetItem(0, "Standard", {}),                                // no format: the cell style's
        fx::attributeSetItem(1, "Standard", {{which, kSlot, 1}}),               // stored date
        fx::attributeSetItem(2, "", {{100, 10007, 0}, {which, kSlot, 2}}),      // built-in time, not first
        fx::attributeSetItem(3, "Standard", {{which, kSlot, 3}}),               // stored number
        fx::attributeSetItem(4, "Standard", {{which, kSlot, 4}}),               // built-in date and time
        fx::attributeSetItem(5, "Standard", {{100, 10007, 1}, {101, 10015, 0}}),  // other items only
        fx::attributeSetItem(6, "Standard", {{which, kSlot, 9}}),               // no such item
        fx::attributeSetItem(8, "Standard", {{which, kSlot, 1}}),               // after a gap in the indexes
    };
}

// Cases below reach into the arrays by place, 1 for the number formats and 2 for the attribute
// sets, so the order of these calls must stay. formatWhich goes to the items and to the sets'
// entries alike; if the two differed, the sets would point at an array that is not there.
fx::ItemPool Pool(uint16_t version = 9, uint16_t formatWhich = kWhich, uint16_t setWhich = fx::kAttributeSetWhich) {
    fx::ItemPool pool;
    pool.version = version;
    pool.arrays.push_back(fx::ItemArray{10007, 100, 0, {{0, 1, fx::le32(7)}}});
    pool.numberFormats(kFormatItems, formatWhich);
    pool.attributeSets(AttributeSets(formatWhich), setWhich);
    return pool;
}

// Holds keys 0, 100 and 101 in ascending order, as the reading demands. The built-in keys 5041 and
// 5050 are not stored, yet they depend on this table: they count as known only when its reading
// reaches the end mark.
fx::FormatTable Table() {
    fx::FormatTable t;
    t.entries = {{0, "General", fx::format_type::kNumber},
                 {100, "MM/DD/YYYY", fx::format_type::kDate | fx::format_type::kUser},
                 {101, "0.00", fx::format_type::kNumber | fx::format_type::kUser}};
    return t;
}

// Column 0: numbers on rows 0 to 10 under the runs below; column 1: a text,
// a formula result (its own format) and a number, all in a date run.
const std::vector<fx::AttrRun> kRuns = {{0, 0xFFFE}, {1, 1}, {2, 2}, {3, 3}, {4, 4},
                                        {5, 5},      {6, 6}, {8, 8}, {9, 7}};
// A run is (last row, set) and begins after the run before it. Row 1 takes set 1, item 1, key 100,
// a date: 1. Row 2 reaches the built-in time: 2. Row 4 reaches date and time: 3. Rows 7 and 8
// share the run of set 8, again key 100: 1. Row 3 is a plain number, rows 5, 6 and 9 lead to no
// format, row 0 has the default run, and row 10 lies past the last run: 0.
const std::vector<int> kRunFormats = {0, 1, 2, 0, 3, 0, 0, 1, 1, 0, 0};  // rows 0 to 10
const std::vector<int> kAllGeneral(11, 0);

// Starts as a whole chain; a case edits one part, replaces it, or resets it, and Build leaves a
// part that was reset out of the document.
struct Chain {
    std::optional<fx::ItemPool> pool = Pool();
    std::optional<fx::FormatTable> table = Table();
    std::optional<fx::Chunk> runs = fx::attributeRunsRecord(kRuns);
    std::function<void(fx::StreamMap&)> patch;
};

fx::StreamMap Build(const Chain& c) {
    fx::Document doc;
    auto& s = doc.sheet("s");
    for (uint16_t row = 0; row <= 10; ++row) s.number(0, row, 1000 + row);
    // All three cells stand in one date run, and only the constant 37653 may turn into a date; the
    // text and the formula result show that the others are left alone.
    s.text(1, 0, "t").formulaNumber(1, 1, 2.5, 0).number(1, 2, 37653);
    if (c.runs) s.blockRecord(0, *c.runs);
    // Written the same for each case, whatever happens to column 0's runs, so the number in column
    // 1 tells whether set 1 still leads to a date.
    s.blockRecord(1, fx::attributeRunsRecord({{4, 1}}));
    if (c.pool) doc.styles.before.push_back(c.pool->record());
    if (c.table) doc.prologue.push_back(c.table->record());
    fx::StreamMap streams = doc.streams();
    if (c.patch) c.patch(streams);
    return streams;
}

// column1 is false when the damage cuts the way from set 1 to key 100. Damage to column 0's runs
// alone leaves it true. The text in row 0 of column 1 is not listed, since it has no number
// format.
Cells Expected(const std::vector<int>& column0, bool column1 = true) {
    Cells cells;
    for (uint32_t row = 0; row < column0.size(); ++row) cells[{0, row}] = column0[row];
    cells[{1, 1}] = 0;  // a formula result keeps the format of its class
    cells[{1, 2}] = column1 ? 1 : 0;
    return cells;
}

struct ChainCase {
    const char* what;
    std::function<void(Chain&)> change;
    Cells expected;
};

// Applies the edit to a copy of the sound pool, so a case can state its damage as a value and
// leaves nothing behind for the next case.
fx::ItemPool PoolWith(const std::function<void(fx::ItemPool&)>& change) {
    fx::ItemPool p = Pool();
    change(p);
    return p;
}

fx::FormatTable TableWith(const std::function<void(fx::FormatTable&)>& change) {
    fx::FormatTable t = Table();
    change(t);
    return t;
}

// Accepts either id because the two kinds of array are told apart differently: the number formats
// are asked for by slot, the attribute sets by which id. It throws when nothing matches, so a case
// cannot pass by damaging nothing. The reference points into p, which must outlive it.
fx::PoolItem& Item(fx::ItemPool& p, uint16_t slotOrWhich, uint16_t index) {
    for (auto& a : p.arrays) {
        if (a.slot != slotOrWhich && a.which != slotOrWhich) continue;
        for (auto& it : a.items) {
            if (it.index == index) return it;
        }
    }
    throw std::logic_error("no such item");
}

// Where a table's reading stopped after key 100: that key keeps its date,
// and the built-in keys above it are unknown.
const std::vector<int> kStoppedAfterDateKey = {0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0};

// Each case breaks one link of a fresh chain and runs the same streams twice, with the option off
// and on. Damage may cost formats but no cell, so the two traces are compared first, and the
// formats cell by cell after that.
TEST_F(CellFormats, TheChainAndWhatEachDamagedLinkCosts) {
    const ChainCase cases[] = {
        {"whole chain: stored and built-in keys, sets with and without a format", [](Chain&) {},
         Expected(kRunFormats)},
        {"pool of the older magic", [](Chain& c) { c.pool->magic = 0x1111; }, Expected(kRunFormats)},
        {"pool version 4: sets found by their layout, formats under another which id",
         [](Chain& c) { c.pool = Pool(4, 120, 130); }, Expected(kRunFormats)},
        {"pool version 0", [](Chain& c) { c.pool = Pool(0, 117, 152); }, Expected(kRunFormats)},
        {"format table of version 2",
         [](Chain& c) { c.table->version = 2; }, Expected(kRunFormats)},
        {"entries with extra arrays and the closing mark",
         [](Chain& c) {
             // Arrays of four and eight bytes alternate with empty ones, so each entry has both
             // lengths to pass over and zero lengths.
             for (auto& e : c.table->entries) {
                 e.extra = {fx::Bytes(4, 1), {}, fx::Bytes(8, 2), {}};
                 e.endMark = true;
             }
         },
         Expected(kRunFormats)},
        {"bytes after the end mark, inside the table",
         [](Chain& c) { c.table->tail = {0x8A, 0x07}; }, Expected(kRunFormats)},
        {"a run list of default attributes only",
         [](Chain& c) { c.runs = fx::attributeRunsRecord({{20, 0xFFFE}}); }, Expected(kAllGeneral)},

        {"no item pool", [](Chain& c) { c.pool.reset(); }, Expected(kAllGeneral, false)},
        {"unknown pool version", [](Chain& c) { c.pool->version = 7; }, Expected(kAllGeneral, false)},
        {"unknown magic", [](Chain& c) { c.pool->magic = 0x2222; }, Expected(kAllGeneral, false)},
        {"pool marker changed", [](Chain& c) { c.pool->marker[2] = 0; }, Expected(kAllGeneral, false)},
        {"pool size beyond its record", [](Chain& c) { c.pool->size = 0xFFFFF; }, Expected(kAllGeneral, false)},
        {"name part beyond the pool", [](Chain& c) { c.pool->nameSize = 0xFFFFF; }, Expected(kAllGeneral, false)},
        {"a pool of another name", [](Chain& c) { c.pool->name = "EditEngineItemPool"; },
         Expected(kAllGeneral, false)},
        {"no number-format array",
         [](Chain& c) { c.pool = PoolWith([](fx::ItemPool& p) { p.arrays[1].slot = 10086; }); },
         Expected(kAllGeneral, false)},
        {"two number-format arrays",
         [](Chain& c) { c.pool = PoolWith([](fx::ItemPool& p) { p.numberFormats({{1, 100}}); }); },
         Expected(kAllGeneral, false)},
        {"no attribute-set array of which id 149 in version 9",
         [](Chain& c) { c.pool = Pool(9, kWhich, 150); }, Expected(kAllGeneral, false)},
        {"version 4 with two arrays that read as sets",
         [](Chain& c) {
             // In version 4 the sets are found by their layout, so a second array that reads as
             // sets leaves no ground for a choice. Neither is used and all formats go.
             c.pool = Pool(4, 120, 130);
             c.pool->attributeSets({fx::attributeSetItem(0, "", {})}, 131);
         },
         Expected(kAllGeneral, false)},
        {"a set item with nothing after its head costs only itself",
         [](Chain& c) {
             // No run names set 9, so its loss shows nowhere; the point is that the eight sets
             // before it are still read.
             c.pool = PoolWith([](fx::ItemPool& p) { p.arrays[2].items.push_back(fx::PoolItem{9, 1, {}}); });
         },
         Expected(kRunFormats)},
        {"a set whose entry count overruns the item",
         [](Chain& c) {
             // The count sits at offset 1 + 2 + 8 + 2 = 13, the 8 being the letters of Standard.
             // It claims nine entries where one is stored, which costs this set alone: row 1 and
             // column 1 lose their date, while rows 7 and 8 keep theirs through set 8.
             c.pool = PoolWith([](fx::ItemPool& p) {
                 fx::PoolItem& set = Item(p, fx::kAttributeSetWhich, 1);
                 set.content[1 + 2 + 8 + 2] = 9;  // m, after the flag, the name and a u16
             });
         },
         Expected({0, 0, 2, 0, 3, 0, 0, 1, 1, 0, 0}, false)},
        {"a set with bytes after its entries",
         [](Chain& c) {
             // Bytes left over count as much as bytes missing: the entries must use up the item
             // exactly, or the set gives no format.
             c.pool = PoolWith([](fx::ItemPool& p) {
                 fx::PoolItem& set = Item(p, fx::kAttributeSetWhich, 1);
                 set.content.push_back(0);
                 set.content.push_back(0);
             });
         },
         Expected({0, 0, 2, 0, 3, 0, 0, 1, 1, 0, 0}, false)},
        {"a number-format item of six bytes",
         [](Chain& c) {
             // Item 1 carries key 100 for both set 1 and set 8, so rows 1, 7 and 8 and column 1
             // lose their date together. The items after it are still found.
             c.pool = PoolWith([](fx::ItemPool& p) { Item(p, kSlot, 1).content.resize(6); });
         },
         Expected({0, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0}, false)},

        {"no format table", [](Chain& c) { c.table.reset(); }, Expected(kAllGeneral, false)},
        {"format table longer than its record", [](Chain& c) { c.table->size = 100000; },
         Expected(kAllGeneral, false)},
        {"unknown format table version", [](Chain& c) { c.table->version = 13; }, Expected(kAllGeneral, false)},
        {"an entry after the date key loses its way",
         [](Chain& c) { c.table->entries[2].mark = 0x1234; }, Expected(kStoppedAfterDateKey)},
        {"an entry whose zero field is not zero",
         [](Chain& c) { c.table->entries[2].zero = 3; }, Expected(kStoppedAfterDateKey)},
        {"keys that stop ascending",
         [](Chain& c) { c.table->entries[2].key = 50; }, Expected(kStoppedAfterDateKey)},
        {"entries that run to the table's end without an end mark",
         [](Chain& c) { c.table->terminator = false; }, Expected(kStoppedAfterDateKey)},
        {"an entry's code longer than the table",
         [](Chain& c) {
             c.table = TableWith([](fx::FormatTable& t) { t.entries[0].code = std::string(5, 'x'); });
             c.table->size = 6 + 10 + 3;  // ends inside the first code
         },
         Expected(kAllGeneral, false)},

        {"no runs in the block", [](Chain& c) { c.runs.reset(); }, Expected(kAllGeneral)},
        {"a run count beyond the record",
         [](Chain& c) { c.runs = fx::attributeRunsRecord(kRuns, uint16_t(kRuns.size() + 1)); }, Expected(kAllGeneral)},
        {"a run count short of the record",
         [](Chain& c) { c.runs = fx::attributeRunsRecord(kRuns, uint16_t(kRuns.size() - 1)); }, Expected(kAllGeneral)},
        {"runs that do not ascend",
         [](Chain& c) { c.runs = fx::attributeRunsRecord({{1, 1}, {1, 2}, {5, 1}}); }, Expected(kAllGeneral)},
        {"a run past the last one covers nothing",
         [](Chain& c) { c.runs = fx::attributeRunsRecord({{3, 1}}); }, Expected({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const ChainCase& k : cases) {
        SCOPED_TRACE(k.what);
        Chain chain;
        k.change(chain);
        fx::StreamMap streams = Build(chain);
        // The off run is made over the damaged streams too, because damage may change the cells
        // themselves; only the option's own effect is in question.
        FormatsOff();
        std::string off = RunDocument(streams);
        FormatsOn();
        std::string on = RunDocument(streams);
        EXPECT_GE(FormattedCellsBetween(off, on), 0) << "cells, values and order are the same";
        Cells got = FormatsOf(on);
        // Looks up the expected cells only. A cell absent from the trace reads as 0 here, so the
        // line-by-line comparison above is what guards against the option dropping one.
        for (const auto& [cell, format] : k.expected) {
            EXPECT_EQ(got[cell], format) << "column " << cell.first << " row " << cell.second;
        }
    }
}

// Rows out of order inside one block: each number takes its own row's run.
TEST_F(CellFormats, RowsBehindTheLastOneLookedUp) {
    fx::Document doc;
    auto& s = doc.sheet("s");
    for (uint16_t row : {9, 2, 4, 1}) s.number(0, row, row);
    // By last row, set 1 covers rows 0 and 1, set 2 rows 2 and 3, the default rows 4 to 6, and set
    // 4 rows 7 to 9.
    s.blockRecord(0, fx::attributeRunsRecord({{1, 1}, {3, 2}, {6, 0xFFFE}, {9, 4}}));
    doc.styles.before.push_back(Pool().record());
    doc.prologue.push_back(Table().record());
    fx::CalcDocument calc = doc.calc();
    auto& entries = calc.sheets[0].blocks[0].cells.entries;
    // Turns the order round in the cell list itself, whatever order the builder chose; the calc
    // stream built from it then replaces the one in streams.
    std::sort(entries.begin(), entries.end(), [](const fx::Entry& a, const fx::Entry& b) { return a.row > b.row; });
    fx::StreamMap streams = doc.streams();
    streams[fx::kCalcStream] = calc.build();

    FormatsOn();
    std::string on = RunDocument(streams);
    std::vector<std::string> formats;
    for (const std::string& line : SplitLines(on)) {
        if (line.rfind("OutDataCell", 0) == 0) formats.push_back(line);
    }
    // Rows 9, 4, 2, 1: date and time, general, time, date.
    EXPECT_EQ(formats, (std::vector<std::string>{"OutDataCell 2 0 3", "OutDataCell 0 0 0", "OutDataCell 2 0 2",
                                                 "OutDataCell 2 0 1"}));
}

// ---- Salvage: the stretches the host lists as wiped --------------------------

size_t Where(const fx::Bytes& stream, const fx::Bytes& pattern) {
    // The first match wins, so a pattern has to be long enough to name one place. A missing
    // pattern throws, which keeps a case from listing a stretch that means nothing.
    auto it = std::search(stream.begin(), stream.end(), pattern.begin(), pattern.end());
    if (it == stream.end()) throw std::logic_error("pattern not in the stream");
    return size_t(it - stream.begin());
}

fx::Bytes Join(std::initializer_list<fx::Bytes> parts) {
    fx::Bytes out;
    for (const fx::Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The list beside a stream: pairs of 32-bit positions.
void ListWiped(fx::StreamMap& streams, const std::string& stream, size_t begin, size_t end) {
    // The list is a stream of its own beside the one it describes. Assigning replaces a list
    // already there, so a stream has one stretch at most.
    streams[stream + SDC_DAMAGE_LIST_SUFFIX] = Join({fx::le32(uint32_t(begin)), fx::le32(uint32_t(end))});
}

// How many numbers the trace says came without their formats.
size_t FormatsLeftOut(const std::string& trace) {
    size_t n = 0;
    for (size_t at = trace.find("OutCellLeftOut 2\n"); at != std::string::npos; at = trace.find("OutCellLeftOut 2\n", at + 1))
        ++n;
    return n;
}

// The places of the cells a trace gives a format to.
std::vector<std::pair<uint32_t, uint32_t>> Places(const Cells& cells) {
    std::vector<std::pair<uint32_t, uint32_t>> places;
    for (const auto& [place, format] : cells) places.push_back(place);
    return places;
}

// With salvage, a number whose format a wiped stretch may have held comes in
// the general format, said to have lost it; every other keeps its format.
// Every number of the run without salvage comes. The stretches are only
// listed here, the bytes stay sound, so what comes out shows the list's
// effect alone.
TEST_F(CellFormats, WipedStretchesLoseOnlyTheFormatsTheyReach) {
    struct Case {
        const char* what;
        std::function<void(fx::StreamMap&)> wipe;
        std::vector<int> column0;  // -1: in the general format, said to have lost its format
        bool dateInColumn1;        // the number of column 1, in set 1 (else it lost its format)
        Chain chain = {};
    };
    // A table with more entries after key 101: reading goes on after a wipe.
    Chain longTable;
    longTable.table = TableWith([](fx::FormatTable& t) {
        for (uint32_t key = 102; key < 112; ++key)
            t.entries.push_back({key, "0.0" + std::to_string(key), fx::format_type::kNumber | fx::format_type::kUser});
    });
    const fx::Bytes dateEntry = Join({fx::le16(kWhich), fx::le16(kSlot), fx::le16(1)});
    const Case cases[] = {
        {"nothing listed", [](fx::StreamMap&) {}, kRunFormats, true},
        {"an entry of set 1: its numbers go",
         [&](fx::StreamMap& m) {
             const size_t at = Where(m[fx::kStyleStream], dateEntry);
             ListWiped(m, fx::kStyleStream, at + 2, at + 4);
         },
         {0, -1, 2, 0, 3, 0, 0, 1, 1, 0, 0}, false},
        {"the head of set 1: its index is lost, so is every reference no sound set gives",
         [&](fx::StreamMap& m) {
             const fx::Bytes& styles = m[fx::kStyleStream];
             const size_t at = Where(styles, dateEntry);
             // The set's head (index 1, one reference) lies before its style name.
             const size_t head = Where(styles, Join({fx::le16(1), fx::le16(1), {1}, fx::le16(8)}));
             ASSERT_LT(head, at);
             ListWiped(m, fx::kStyleStream, head, head + 2);
         },
         {0, -1, 2, 0, 3, 0, 0, 1, 1, -1, 0}, false},
        {"the number-format item of key 100: the sets that use it go, and the one whose item is missing",
         [](fx::StreamMap& m) {
             const size_t at = Where(m[fx::kStyleStream], Join({fx::le16(1), fx::le16(1), fx::le32(100)}));
             ListWiped(m, fx::kStyleStream, at + 4, at + 8);
         },
         {0, -1, 2, 0, 3, 0, -1, -1, -1, 0, 0}, false},
        {"the pool's own head: any number may have had a format",
         [](fx::StreamMap& m) {
             const size_t at = Where(m[fx::kStyleStream], fx::le16(0x4211));
             ListWiped(m, fx::kStyleStream, at + 6, at + 8);
         },
         std::vector<int>(11, -1), false},
        {"the format table's entry after key 100: the keys above it are unknown",
         [](fx::StreamMap& m) {
             const fx::Bytes& calc = m[fx::kCalcStream];
             const size_t at = Where(calc, fx::le32(101));
             ListWiped(m, fx::kCalcStream, at, at + 1);
         },
         {0, 1, -1, -1, -1, 0, 0, 1, 1, 0, 0}, true},
        {"key 101's entry, with whole entries after it: only that key is unknown",
         [](fx::StreamMap& m) {
             const fx::Bytes& calc = m[fx::kCalcStream];
             const size_t at = Where(calc, fx::le32(101));
             ListWiped(m, fx::kCalcStream, at + 2, at + 12);
         },
         {0, 1, 2, -1, 3, 0, 0, 1, 1, 0, 0}, true, longTable},
        {"the whole format table: every key a set names is unknown, built-in ones too",
         [](fx::StreamMap& m) {
             const fx::Bytes table = Table().build();
             const size_t at = Where(m[fx::kCalcStream], table);
             ListWiped(m, fx::kCalcStream, at, at + table.size());
         },
         {0, -1, -1, -1, -1, 0, 0, -1, -1, 0, 0}, false},
    };
    FormatsOn();
    host::setOption(kOptionSalvage, 1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fx::StreamMap streams = Build(k.chain);
        k.wipe(streams);
        Cells expected;
        for (uint32_t row = 0; row < k.column0.size(); ++row) expected[{0, row}] = std::max(k.column0[row], 0);
        expected[{1, 1}] = 0;
        expected[{1, 2}] = k.dateInColumn1 ? 1 : 0;
        const std::string trace = RunDocument(streams);
        EXPECT_EQ(FormatsOf(trace), expected);
        EXPECT_EQ(FormatsLeftOut(trace),
                  size_t(std::count(k.column0.begin(), k.column0.end(), -1)) + (k.dateInColumn1 ? 0 : 1));
        host::clearOption(kOptionSalvage);
        EXPECT_EQ(Places(FormatsOf(RunDocument(streams))), Places(expected));
        host::setOption(kOptionSalvage, 1);
    }
    // The stream's end cutting column 0's cell list takes the block's runs
    // with it: none of its numbers can be told from a date, so each comes in
    // the general format, said to have lost its format.
    {
        SCOPED_TRACE("a block the stream's end cuts");
        fx::StreamMap streams = Build(Chain{});
        fx::Bytes& calc = streams[fx::kCalcStream];
        double five = 1005;
        fx::Bytes value(8);
        std::memcpy(value.data(), &five, 8);
        calc.resize(Where(calc, value) + 8);
        const std::string trace = RunDocument(streams);
        EXPECT_EQ(FormatsOf(trace), (Cells{{{0, 0}, 0}, {{0, 1}, 0}, {{0, 2}, 0}, {{0, 3}, 0}, {{0, 4}, 0}, {{0, 5}, 0}}));
        EXPECT_EQ(FormatsLeftOut(trace), 6u);
    }
    // Without salvage the list is not read.
    host::clearOption(kOptionSalvage);
    fx::StreamMap streams = Build(Chain{});
    ListWiped(streams, fx::kStyleStream, 0, 1u << 20);
    EXPECT_EQ(FormatsOf(RunDocument(streams)), Expected(kRunFormats));
}

// With salvage, a style stream of no bytes is one the document was saved
// with: it holds no format, so its numbers come out as without salvage. The
// empty style body that stands in for a lost stream, or a stream cut inside
// its header, may have held any format: its numbers in no format come in the
// general format all the same, each said to have lost its format.
TEST_F(CellFormats, SalvageTellsAStyleStreamOfNoBytesFromALostOne) {
    fx::Document doc;
    doc.sheet("S").number(0, 0, 5).text(1, 0, "t");
    const struct {
        const char* what;
        fx::Bytes styles;
        bool formatLost;
    } cases[] = {
        {"no bytes", {}, false},
        {"an empty style body, as stands in for a lost stream", {0x13, 0x42, 0, 0, 0, 0}, true},
        {"cut inside the body's header", {0x13, 0x42, 0}, true},
    };
    FormatsOn();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        fx::StreamMap streams = doc.streams();
        streams[fx::kStyleStream] = k.styles;
        host::clearOption(kOptionSalvage);
        EXPECT_EQ(FormatsOf(RunDocument(streams)), (Cells{{{0, 0}, 0}}));
        host::setOption(kOptionSalvage, 1);
        const std::string trace = RunDocument(streams);
        EXPECT_EQ(FormatsOf(trace), (Cells{{{0, 0}, 0}}));
        EXPECT_EQ(FormatsLeftOut(trace), k.formatLost ? 1u : 0u);
    }
}

// The expected trace is put together by hand, because the other tests use an off trace as their
// measure and something has to hold that one in place. Unset, 0, and a longer value made of zero
// bytes must all give it.
TEST_F(CellFormats, OptionOffOrZeroGivesTheGeneralTrace) {
    fx::StreamMap streams = Build(Chain{});
    std::string general;
    for (int row = 0; row <= 10; ++row) general += Num(1000 + row);
    // 116 is the letter t, the whole content of the text cell.
    general += "OutSkipCells 0 0 0 0\nOutTextCell 0 0 0\nOutChar 116\nOutSpecialChar 13\nOutBreak 4 0\n";
    general += Num(2.5) + Num(37653);
    general += "OutBreak 2 0\n= VwStreamRead 0\nOutBreak 2 0\n= VwStreamSection 0\n";

    FormatsOff();
    std::string unset = RunDocument(streams);
    EXPECT_EQ(AfterFirstSection(unset), general);
    host::setOption(kOptionCellFormats, 0);
    EXPECT_EQ(RunDocument(streams), unset);
    host::setOptionBytes(kOptionCellFormats, std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(RunDocument(streams), unset);
}

// Measures the cost of the option by its host calls: one more child stream opened, and more reads
// on the style stream.
TEST_F(CellFormats, OptionOffReadsNothingMore) {
    fx::StreamMap streams = Build(Chain{});
    auto childrenOpened = [&] {
        // A new storage for each run, so the counts belong to that run alone.
        host::MemoryStorage storage(streams);
        std::string trace;
        host::TraceSink sink(trace);
        host::runDocument(Filter(), storage.handle(), sink);
        return std::pair{storage.childrenOpened(), storage.callsOn(fx::kStyleStream).reads};
    };
    FormatsOff();
    auto off = childrenOpened();
    FormatsOn();
    auto on = childrenOpened();
    EXPECT_EQ(on.first, off.first + 1) << "the style stream once more, for its item pool";
    EXPECT_GT(on.second, off.second);
}

TEST_F(CellFormats, AnyNonZeroValueTurnsTheOptionOn) {
    fx::StreamMap streams = Build(Chain{});
    FormatsOff();
    std::string off = RunDocument(streams);
    // 0x100 has a low byte of 0, and 0x80000000 is negative as a signed number, so a test of one
    // byte or for a value above 0 would miss them. The six cells are rows 1, 2, 4, 7 and 8 of
    // column 0 and the number in column 1.
    for (uint32_t value : {1u, 0x100u, 0x80000000u}) {
        host::setOption(kOptionCellFormats, value);
        EXPECT_EQ(FormattedCellsBetween(off, RunDocument(streams)), 6) << value;
    }
}

// Any byte of either stream turned over: the option changes formats at most.
TEST_F(CellFormats, AnyDamagedByteChangesFormatsAtMost) {
    const fx::StreamMap streams = Build(Chain{});
    for (const char* stream : {fx::kStyleStream, fx::kCalcStream}) {
        for (size_t at = 0; at < streams.at(stream).size(); ++at) {
            fx::StreamMap damaged = streams;
            // Turning over all eight bits changes the byte whatever it was, and each place is
            // damaged alone, in a fresh copy.
            damaged[stream][at] ^= 0xFF;
            FormatsOff();
            std::string off = RunDocument(damaged);
            FormatsOn();
            std::string on = RunDocument(damaged);
            // ASSERT ends the test at the first bad place, which the message names, instead of
            // reporting thousands of later ones.
            ASSERT_GE(FormattedCellsBetween(off, on), 0) << stream << " byte " << at;
        }
    }
}

// Every host block may be refused, the tables' among them: the cells still
// come, at worst general, and nothing is left allocated or misused.
TEST_F(CellFormats, RefusedBlocksCostOnlyFormats) {
    fx::StreamMap streams = Build(Chain{});
    FormatsOff();
    auto cellsOff = Sheets(RunDocument(streams));
    ASSERT_EQ(cellsOff.size(), 1u);
    FormatsOn();
    uint64_t before = host::allocationCalls();
    RunDocument(streams);
    uint64_t calls = host::allocationCalls() - before;
    for (uint64_t n = 1; n <= calls; ++n) {
        SCOPED_TRACE(n);
        host::failNthAllocation(n);
        std::string on = RunDocument(streams);
        // Switched off before the trace is looked at, so that no refusal is left waiting for the
        // next run.
        host::failNthAllocation(0);
        auto cellsOn = Sheets(on);
        if (cellsOn.empty()) continue;  // the instance or the sheet index was refused
        // Compares the cells without their formats, which are what a refused table may cost.
        EXPECT_EQ(cellsOn[0].cells, cellsOff[0].cells);
    }
}

// Cells of the real documents, named as the spreadsheet names them.
struct Ref {
    uint32_t column, row;
};
// Takes one capital letter and a row counted from 1, and gives both counted from 0: B7 is column
// 1, row 6. Columns beyond Z are out of its reach.
Ref At(const char* name) { return {uint32_t(name[0] - 'A'), uint32_t(std::atoi(name + 1) - 1)}; }

class CellFormatSamples : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override {
        host::clearOption(kOptionCellFormats);
        host::clearOption(kOptionSalvage);
    }
};

TEST_P(CellFormatSamples, DatesAndTimesOfTheNumberFormatSheet) {
    SKIP_WITHOUT_SAMPLES(GetParam());
    FormatsOff();
    std::string off = TraceFile(SamplePath(GetParam()));
    FormatsOn();
    std::string on = TraceFile(SamplePath(GetParam()));
    EXPECT_EQ(FormattedCellsBetween(off, on), 28);

    auto sheetsOff = Sheets(off), sheetsOn = Sheets(on);
    ASSERT_EQ(sheetsOn.size(), sheetsOff.size());
    std::map<std::pair<uint32_t, uint32_t>, std::pair<std::string, int>> expected;
    for (int row = 29; row <= 35; ++row) {
        expected[{1, row - 1}] = {"37653", 1};
        expected[{2, row - 1}] = {"36525", 1};
        expected[{4, row - 1}] = {"1.1702083333333335", 2};
        expected[{5, row - 1}] = {"1.9752893518518517", 2};
    }
    for (size_t i = 0; i < sheetsOn.size(); ++i) {
        const Sheet& a = sheetsOff[i];
        const Sheet& b = sheetsOn[i];
        EXPECT_EQ(a.cells, b.cells) << b.name;
        for (const auto& [cell, format] : b.formats) {
            auto want = expected.find(cell);
            if (b.name == "Number Format" && want != expected.end()) {
                EXPECT_EQ(b.cells.at(cell), want->second.first) << "column " << cell.first << " row " << cell.second;
                EXPECT_EQ(format, want->second.second) << "column " << cell.first << " row " << cell.second;
            } else {
                EXPECT_EQ(format, a.formats.at(cell)) << b.name << " column " << cell.first << " row " << cell.second;
            }
        }
    }
    const Sheet& numbers = sheetsOn[1];
    ASSERT_EQ(numbers.name, "Number Format");
    EXPECT_EQ(numbers.formats.at({At("B7").column, At("B7").row}), 0);
    EXPECT_EQ(numbers.formats.at({At("E15").column, At("E15").row}), 0) << "a percent is no date";
}

// Test names may hold only letters, digits and underscores. The twelve characters of cellformats-
// are skipped and the next five kept, which gives calc4 and calc5.
INSTANTIATE_TEST_SUITE_P(Versions, CellFormatSamples, ::testing::Values("cellformats-calc4.sdc", "cellformats-calc5.sdc"),
                         [](const auto& info) { return std::string(info.param).substr(12, 5); });

// Files without attribute runs read alike with the option on.
TEST_F(CellFormats, SamplesWithoutRunsAreUnchanged) {
    SKIP_WITHOUT_SAMPLES("nimp-calc31.sdc", "example-calc52.sdc");
    for (const char* name : {"nimp-calc31.sdc", "example-calc52.sdc"}) {
        FormatsOff();
        std::string off = TraceFile(SamplePath(name));
        FormatsOn();
        EXPECT_EQ(TraceFile(SamplePath(name)), off) << name;
    }
}

}  // namespace
}  // namespace sdc::test
