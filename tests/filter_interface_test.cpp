// The filter as a host first meets it: its exports, identity, information
// items, routine table by interface level, and the instance entry points.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "filter/filter_instance.h"
#include "filter_harness.h"
#include "sdc/fixtures/document.h"
#include "storage/buffered_reader.h"

namespace sdc::test {
namespace {

// Returns standard output only. A command that cannot start gives an empty string and the exit
// status is dropped, so callers notice a failure only by the text that is missing.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

TEST(FilterLibraryFile, ExportsExactlyTheHostNames) {
    // A defined symbol is listed as address, type and name, hence the third column.
    std::istringstream names(Shell(std::string("nm -D --defined-only ") + SDC_FILTER_PATH + " | awk '{print $3}'"));
    std::set<std::string> exported;
    for (std::string name; names >> name;) {
        if (name.rfind("__", 0) != 0) exported.insert(name);  // a sanitizer's own markers
    }
    const std::set<std::string> expected = {
        "VwGetRtns", "VwGetInfo", "VwStreamReadRecord", "VwDoSpecial", "VwGetSectionDataFunc",
        "VwSetSectionDataFunc", "SODummy", "VwAllocProc", "VwFreeProc", "VwLocalUp", "VwLocalDown",
        "VwSetUser", "VwSetSoRtn", "VwGetData", "VwSetData", "VwStreamTell", "VwStreamSeek",
        "VwStreamOpen", "VwStreamClose", "VwStreamSection", "VwStreamRead", "soc_id_name", "version"};
    // Comparing whole sets catches a missing export as well as an additional one.
    EXPECT_EQ(exported, expected);
}

// The filter takes memory only from the host's blocks and malloc, and throws
// nothing: it imports no operator new or delete and no exception machinery.
TEST(FilterLibraryFile, ImportsNoAllocationOrExceptionsOfTheLanguageRuntime) {
    // Undefined symbols have no address, so the name is in the second column here, not the third.
    std::istringstream names(Shell(std::string("nm -D --undefined-only ") + SDC_FILTER_PATH + " | awk '{print $2}'"));
    for (std::string name; names >> name;) {
        // _Zn and _Zd begin the mangled names of operator new and operator delete. They are tested
        // as prefixes, while the exception functions are searched for anywhere in the name.
        EXPECT_NE(name.rfind("_Zn", 0), 0u) << name;
        EXPECT_NE(name.rfind("_Zd", 0), 0u) << name;
        EXPECT_EQ(name.find("__cxa_throw"), std::string::npos) << name;
        EXPECT_EQ(name.find("__cxa_allocate_exception"), std::string::npos) << name;
    }
}

TEST(FilterLibraryFile, FindsTheHostServicesBesideItself) {
    std::string dynamic = Shell(std::string("readelf -d ") + SDC_FILTER_PATH);
    EXPECT_NE(dynamic.find("(RUNPATH)"), std::string::npos);
    // $ORIGIN stands for the directory of the library itself. The bracket is readelf's own, so the
    // run path has to begin with $ORIGIN.
    EXPECT_NE(dynamic.find("[$ORIGIN"), std::string::npos);
    EXPECT_NE(dynamic.find("libsdchost.so"), std::string::npos);
}

TEST(FilterIdentity, IdentityAndVersionMarker) {
    const FilterIdentity& id = Filter().identity();
    // The identity is checked byte by byte to fix its layout: the number 1449 as 0xA9 0x05, low
    // byte first, the type at offset 2 and the name from offset 3. The name has 15 characters, so
    // bytes 18 to 35 must be zero, its terminator included.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&id);
    EXPECT_EQ(bytes[0], 1449 & 0xFF);
    EXPECT_EQ(bytes[1], 1449 >> 8);
    EXPECT_EQ(bytes[2], 121);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 3), "StarOffice Calc");
    for (int i = 3 + 15; i < 36; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;

    const char* v = Filter().versionBytes();
    EXPECT_EQ(v[0], '\0');  // read as a string, the version is empty
    EXPECT_EQ(std::string(v + 1, 8), "KMZ_VER=");
    // One NUL and the eight characters of the marker come before the version text, so it starts at
    // offset 9.
    std::string text = v + 9;
    int a, b, c, d;
    char build[11] = {};
    // The build number is scanned as characters because a number would lose its leading zeros. Ten
    // digits and the NUL fill build, and five converted fields mean that all parts were present.
    ASSERT_EQ(std::sscanf(text.c_str(), "%d.%d.%d.%d.%10[0-9]", &a, &b, &c, &d, build), 5) << text;
    EXPECT_EQ(std::strlen(build), 10u);
    EXPECT_EQ(Filter().versionText(), text);
}

TEST(FilterInformation, ItemsAnswerOrLeaveTheAreaAlone) {
    auto getInfo = Filter().exports().getInfo;
    struct Case {
        uint16_t item;
        int32_t result;
        std::vector<uint8_t> answer;
    };
    // Answers are little-endian, so {0x90, 0x01} is 400 and item 7's {0xA9, 0x05} is the filter
    // number 1449. Items 8 and 9 are texts that vary with the build and have a test of their own.
    const Case cases[] = {
        {0, 0, {}},       {1, 1, {20, 0}},  {2, 1, {80, 0}},   {3, 1, {0, 0}},   {4, 1, {0x90, 0x01}},
        {5, 1, {0xB8, 0x01}}, {6, 1, {1, 0}}, {7, 1, {0xA9, 0x05}}, {10, 1, {0, 0}}, {11, 1, {0, 0}},
        {12, 1, {0x78, 0x56, 0x34, 0x12}}, {13, 1, {0, 0, 0, 0}}, {14, 0, {}}, {65535, 0, {}},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 32> area;
        // The fill shows how many bytes an answer wrote: all after it must still be 0xAA. For a
        // refused item, which has an empty answer, that means the whole area.
        area.fill(0xAA);
        EXPECT_EQ(getInfo(area.data(), c.item), c.result) << "item " << c.item;
        for (size_t i = 0; i < area.size(); ++i) {
            uint8_t want = i < c.answer.size() ? c.answer[i] : 0xAA;
            EXPECT_EQ(area[i], want) << "item " << c.item << " byte " << i;
        }
    }
}

TEST(FilterInformation, BuildDateAndTimeAreTexts) {
    auto getInfo = Filter().exports().getInfo;
    std::array<char, 32> date, time;
    // With the fill at 0x7f, the byte after each terminator shows that nothing was written past
    // it. The date takes 11 characters and a NUL, the time 8 and a NUL.
    date.fill('\x7f');
    time.fill('\x7f');
    ASSERT_EQ(getInfo(date.data(), 8), 1);
    ASSERT_EQ(getInfo(time.data(), 9), 1);
    EXPECT_EQ(date[11], '\0');
    EXPECT_EQ(date[12], '\x7f');
    EXPECT_EQ(time[8], '\0');
    EXPECT_EQ(time[9], '\x7f');
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    EXPECT_EQ(months.find(std::string(date.data(), 3)) % 3, 0u) << date.data();
    EXPECT_EQ(date[3], ' ');
    EXPECT_EQ(date[6], ' ');
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
}

// What each entry of the host's table holds after VwGetRtns at a level:
// 'k' kept (the host's value), '0' null, or the entry point expected.
TEST(FilterRoutineTable, EntriesWrittenByLevel) {
    const host::FilterExports& x = Filter().exports();
    // The position in this array is the entry's index in the host's table, so the order matters.
    // Entries 15 and 16 are expected to be null from level 1 on. doSpecial belongs to entry 18 and
    // is handled by its own flag.
    const FilterEntry points[18] = {
        FilterEntry(x.streamOpen), FilterEntry(x.streamSection), FilterEntry(x.streamRead),
        FilterEntry(x.streamTell), FilterEntry(x.streamSeek), FilterEntry(x.getInfo), FilterEntry(x.getData),
        FilterEntry(x.setData), FilterEntry(x.localUp), FilterEntry(x.localDown), FilterEntry(x.allocProc),
        FilterEntry(x.freeProc), FilterEntry(x.setUser), FilterEntry(x.setSoRtn), FilterEntry(x.streamClose),
        nullptr, nullptr, FilterEntry(x.streamReadRecord)};
    struct Case {
        uint16_t level;
        bool base, special, nulls19, nulls23;
    };
    // The levels lie on both sides of each step: 0 and 1, 18 and 19, 22 and 23, 29 and 30. Each
    // step keeps what the lower ones wrote.
    const Case cases[] = {
        {0, false, false, false, false},  {1, true, false, false, false},  {18, true, false, false, false},
        {19, true, true, false, false},   {22, true, true, false, false},  {23, true, true, true, false},
        {29, true, true, true, false},    {30, true, true, true, true},    {65535, true, true, true, true},
    };
    for (const Case& c : cases) {
        FilterRoutineTable table;
        // Every entry gets a different made-up address, so a value moved to the wrong entry is
        // noticed as well as an overwritten one. These addresses are compared, never called.
        auto kept = [](int k) { return reinterpret_cast<FilterEntry>(uintptr_t(0x1000 + k)); };
        for (int k = 0; k < kFilterRoutineTableEntries; ++k) table.entries[k] = kept(k);
        x.getRtns(&table, c.level);
        for (int k = 0; k < kFilterRoutineTableEntries; ++k) {
            FilterEntry want = kept(k);
            // Entries from 34 on are null at every level, even 0, so this test comes before those
            // that depend on the level. At level 23, entries 0 to 17 are the entry points, 18 is
            // doSpecial, 19 to 22 are null and 23 to 33 are kept.
            if (k >= 34) want = nullptr;
            else if (k <= 17 && c.base) want = points[k];
            else if (k == 18 && c.special) want = FilterEntry(x.doSpecial);
            else if (k >= 19 && k <= 22 && c.nulls19) want = nullptr;
            else if (k >= 23 && k <= 33 && c.nulls23) want = nullptr;
            EXPECT_EQ(table.entries[k], want) << "level " << c.level << " entry " << k;
        }
    }
}

TEST(FilterNoOps, DoNothingAndAnswerZero) {
    const host::FilterExports& x = Filter().exports();
    x.streamReadRecord();
    x.getSectionDataFunc();
    x.setSectionDataFunc();
    EXPECT_EQ(x.doSpecial(), 0);
    // Called in place of OutBreak, the dummy never asks the filter to stop.
    EXPECT_EQ(reinterpret_cast<OutBreakFn>(x.soDummy)(3, 0, 1, 2), 0);
}

// Each test gets an instance of its own, so routines and saved data set in one cannot reach
// another. If allocation fails, the assertion in SetUp keeps the test body from running.
class Instance : public ::testing::Test {
protected:
    void SetUp() override {
        in_ = Filter().exports().allocProc();
        ASSERT_NE(in_, nullptr);
    }
    void TearDown() override { Filter().exports().freeProc(in_); }
    // Routine numbers have a gap at 119 and 120, so the slot has to come from RoutineSlot. Use it
    // only with numbers that have an entry.
    OutputRoutine entry(uint16_t n) const { return in_->session.routines.entries[RoutineSlot(n)]; }
    FilterInstance* in_ = nullptr;
};

// The tests compare only the address of this function and do not check its result.
int32_t Marker(int32_t, uint64_t, uint64_t) { return 7; }
const OutputRoutine kMarker = reinterpret_cast<OutputRoutine>(&Marker);

TEST_F(Instance, FreshInstanceIsZeroed) {
    SaveData data;
    // Filling the area first proves that getData writes all of it. Otherwise zeros already there
    // could pass for an answer.
    std::memset(&data, 0xAA, sizeof data);
    Filter().exports().getData(&data, in_);
    const SaveData zero{};
    EXPECT_EQ(std::memcmp(&data, &zero, sizeof data), 0);
    EXPECT_EQ(in_->session.user1, 0u);
    EXPECT_EQ(in_->session.user2, 0u);
    EXPECT_EQ(in_->session.doc.docReader, nullptr);
    EXPECT_EQ(in_->session.doc.sheetIndex.handle, nullptr);
    EXPECT_NE(in_->selfHandle, nullptr);
}

TEST_F(Instance, LocalUpPassesTheValueAndResetsEveryRoutine) {
    const host::FilterExports& x = Filter().exports();
    // A routine is installed first so that the reset in localUp has something to undo.
    x.setSoRtn(1, kMarker, in_);
    uintptr_t destination = 0;
    x.localUp(0xDEADBEEF, &destination, in_);
    EXPECT_EQ(destination, 0xDEADBEEFu);
    for (const OutputRoutine r : in_->session.routines.entries) EXPECT_EQ(r, x.soDummy);
    uintptr_t other = 0;
    x.localDown(42, &other);
    EXPECT_EQ(other, 42u);
}

TEST_F(Instance, SetSoRtnAcceptsOnlyNumbersWithAnEntry) {
    const host::FilterExports& x = Filter().exports();
    uintptr_t d;
    // localUp brings the table to a known state, every entry at soDummy, before the snapshot is
    // taken.
    x.localUp(0, &d, in_);
    sdc::OutputRoutineTable before = in_->session.routines;
    // The refused numbers adjoin the accepted ranges 1 to 118 and 121 to 148, whose four ends are
    // tried below.
    for (uint16_t refused : {0, 119, 120, 149, 65535}) {
        x.setSoRtn(refused, kMarker, in_);
        EXPECT_EQ(std::memcmp(&before, &in_->session.routines, sizeof before), 0) << refused;
    }
    for (uint16_t accepted : {1, 118, 121, 148}) {
        x.setSoRtn(accepted, kMarker, in_);
        EXPECT_EQ(entry(accepted), kMarker) << accepted;
        // A null routine puts soDummy back, so an entry can be called without a null test.
        x.setSoRtn(accepted, nullptr, in_);
        EXPECT_EQ(entry(accepted), x.soDummy) << accepted;
    }
    x.setSoRtn(148, kMarker, in_);
    // The loop above left every entry at soDummy again, so exactly one difference shows that
    // setting 148 touches no neighbouring entry.
    int changed = 0;
    for (size_t i = 0; i < kOutputRoutineCount; ++i) changed += in_->session.routines.entries[i] != before.entries[i];
    EXPECT_EQ(changed, 1);
}

// The workbook extension numbers have a table of their own: the numbered
// table stays as it was, and the count of the host's own routines follows
// every change, also through a null routine, a repeat and VwLocalUp.
TEST_F(Instance, SetSoRtnKeepsExtensionRoutinesApart) {
    const host::FilterExports& x = Filter().exports();
    uintptr_t d;
    x.localUp(0, &d, in_);
    const sdc::OutputRoutineTable numbered = in_->session.routines;
    auto extension = [&](uint16_t n) { return in_->session.extensions.entries[n - kExtensionRoutineFirst]; };
    // 999 and 1120 lie just outside the accepted range, which runs from 1000 to 1119.
    for (uint16_t refused : {999, 1120, 2000}) x.setSoRtn(refused, kMarker, in_);
    EXPECT_EQ(in_->session.extensions.registered, 0u);
    for (uint16_t accepted : {1000, 1001, 1099, 1100, 1109, 1110, 1119}) {
        x.setSoRtn(accepted, kMarker, in_);
        EXPECT_EQ(extension(accepted), kMarker) << accepted;
    }
    EXPECT_EQ(std::memcmp(&numbered, &in_->session.routines, sizeof numbered), 0);
    EXPECT_EQ(in_->session.extensions.registered, 7u);
    x.setSoRtn(1000, kMarker, in_);  // again: still one entry
    EXPECT_EQ(in_->session.extensions.registered, 7u);
    x.setSoRtn(1001, nullptr, in_);
    // Unlike the numbered table, this one keeps null for an absent routine, and registered counts
    // the entries that are not null.
    EXPECT_EQ(extension(1001), nullptr);
    EXPECT_EQ(in_->session.extensions.registered, 6u);
    x.localUp(0, &d, in_);
    EXPECT_EQ(in_->session.extensions.registered, 0u);
    for (const OutputRoutine r : in_->session.extensions.entries) EXPECT_EQ(r, nullptr);
}

TEST_F(Instance, SaveDataRoundTripAndUserWords) {
    const host::FilterExports& x = Filter().exports();
    x.setUser(0x1122334455667788ull, 99, in_);
    EXPECT_EQ(in_->session.user1, 0x1122334455667788ull);
    EXPECT_EQ(in_->session.user2, 99u);

    // The bytes are all different, so a shifted field would show. The first four read as
    // 0x04030201. The last two, 19 and 0x80, read as 0x8013, which is negative in cachedStyle.
    const uint8_t area[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0x80};
    x.setData(area, in_);
    EXPECT_EQ(in_->session.save.streamPos, 0x04030201u);
    EXPECT_EQ(in_->session.save.cachedStyle, int16_t(0x8013));
    // The copy is taken after setData. Putting back what getData returned must then change no byte
    // of the whole instance, not just of its saved part.
    std::vector<uint8_t> whole(reinterpret_cast<uint8_t*>(in_), reinterpret_cast<uint8_t*>(in_) + sizeof(FilterInstance));
    uint8_t copy[20];
    x.getData(copy, in_);
    EXPECT_EQ(std::memcmp(copy, area, 20), 0);
    x.setData(copy, in_);
    EXPECT_EQ(std::memcmp(whole.data(), in_, whole.size()), 0);
}

TEST_F(Instance, TellAndSeekWithNoDocumentChangeNothing) {
    const host::FilterExports& x = Filter().exports();
    // The position is set by hand because no reader is open. A tell that stored a position anyway
    // would replace 1234.
    in_->session.save.streamPos = 1234;
    EXPECT_EQ(x.streamTell(nullptr, in_), 0);
    EXPECT_EQ(x.streamSeek(nullptr, in_), 0);
    EXPECT_EQ(in_->session.save.streamPos, 1234u);
}

TEST(InstanceTellSeek, SeekReturnsTheReaderToTheToldPosition) {
    fixtures::Document doc;
    // Several cells are needed so that the read below has something to move the reader over.
    doc.sheet("S").number(0, 0, 1).number(0, 1, 2).number(1, 5, 3);
    host::MemoryStorage storage(doc.streams());
    std::string trace;
    host::TraceSink sink(trace);
    host::FilterSession session(Filter(), sink);
    // The document must be open and its section started before tell, since the position comes from
    // the document's reader.
    ASSERT_EQ(session.open(storage.handle()), 0);
    ASSERT_EQ(session.section(), 0);
    FilterInstance* in = session.instance();
    session.tell();
    uint32_t told = ReaderTell(in->session.doc.docReader);
    EXPECT_EQ(in->session.save.streamPos, told);
    EXPECT_EQ(session.getData().streamPos, told);
    session.read();
    // Without this check the last one would also pass if read had left the reader in place and
    // seek did nothing.
    EXPECT_NE(ReaderTell(in->session.doc.docReader), told);
    session.seek();
    EXPECT_EQ(ReaderTell(in->session.doc.docReader), told);
}

}  // namespace
}  // namespace sdc::test
