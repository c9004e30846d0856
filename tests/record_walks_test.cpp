// The record pieces every walk shares: a header whose tag or length the
// stream cuts, the search for a child record inside its container, and the
// step along an entry chain.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "calc/item_lists.h"
#include "calc/records.h"
#include "host/streams/memory_storage.h"

namespace sdc::calc {
namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void Record(std::vector<uint8_t>& b, uint16_t tag, std::vector<uint8_t> content) {
    Put16(b, tag);
    Put32(b, uint32_t(content.size()));
    b.insert(b.end(), content.begin(), content.end());
}

class RecordWalks : public ::testing::Test {
protected:
    void TearDown() override { Close(); }
    void Close() {
        if (reader_ == nullptr) return;
        StreamHandle h = ReaderDestroy(reader_);
        h->close(h);
        reader_ = nullptr;
    }
    Cursor Over(std::vector<uint8_t> bytes) {
        storage_ = std::make_unique<host::MemoryStorage>(host::StreamMap{{"s", std::move(bytes)}});
        ChildStreamSpec spec{};
        spec.parent = storage_->handle();
        std::strcpy(spec.name, "s");
        StreamHandle child = nullptr;
        EXPECT_EQ(spec.parent->openChild(&child, kOpenChildRequest, &spec, kOpenChildFlag), 0);
        reader_ = ReaderCreate(child);
        return StreamCursor(reader_);
    }

    std::unique_ptr<host::MemoryStorage> storage_;
    BufferedReader* reader_ = nullptr;
};

TEST_F(RecordWalks, HeaderCutByTheStream) {
    struct Case {
        size_t bytes;  // of a header 0x4240, length 7
        bool end;
        uint32_t length;
    };
    // A cut tag ends the walk; a cut length reaches past everything.
    const Case cases[] = {{6, false, 7}, {5, false, kLengthPastTheEnd}, {2, false, kLengthPastTheEnd},
                          {1, true, kLengthPastTheEnd}, {0, true, kLengthPastTheEnd}};
    for (const Case& k : cases) {
        std::vector<uint8_t> b;
        Record(b, kTagTableData, std::vector<uint8_t>(7));
        b.resize(k.bytes);
        Cursor c = Over(b);
        RecordHeader h = ReadRecordHeader(c);
        EXPECT_EQ(h.end, k.end) << k.bytes;
        EXPECT_EQ(h.length, k.length) << k.bytes;
        Close();
    }
    std::vector<uint8_t> endOfData;
    Record(endOfData, kTagEndOfData, {});
    Cursor c = Over(endOfData);
    EXPECT_TRUE(ReadRecordHeader(c).end);
}

TEST_F(RecordWalks, ChildRecordsMustFitTheirContainer) {
    std::vector<uint8_t> b;
    Record(b, 0x4201, {1, 2, 3});
    Record(b, kTagFormatTable, {4, 5});
    const uint32_t wanted = 9 + 6;  // the second child's content
    Cursor stream = Over(b);
    struct Case {
        uint32_t containerEnd;
        uint16_t tag;
        bool found;
    };
    const Case cases[] = {
        {uint32_t(b.size()), kTagFormatTable, true},
        {uint32_t(b.size()) - 1, kTagFormatTable, false},  // the child runs past its container
        {uint32_t(b.size()), kTagItemPool, false},
        {5, 0x4201, false},  // even the first child does not fit
    };
    for (const Case& k : cases) {
        Cursor container = SubCursor(stream, 0, k.containerEnd);
        uint32_t start = 0, length = 0;
        EXPECT_EQ(FindChildRecord(container, k.tag, &start, &length), k.found) << k.containerEnd << " " << k.tag;
        if (k.found) {
            EXPECT_EQ(start, wanted);
            EXPECT_EQ(length, 2u);
        }
        CloseSubCursor(container);
    }
}

TEST_F(RecordWalks, AChildTaggedEndOfDataEndsTheSearchOnlyWhereAsked) {
    // A sheet's records after its table data end at a record tagged
    // EndOfData; a container's children pass over it like any other.
    std::vector<uint8_t> b;
    Record(b, 0x4201, {1});
    Record(b, kTagEndOfData, {2, 3});
    Record(b, kTagSheetSizes, {4});
    Cursor stream = Over(b);
    const uint32_t sizesContent = 7 + 8 + 6;
    for (DataEndTag dataEnd : {DataEndTag::kPassedOver, DataEndTag::kEndsSearch}) {
        RecordHeader h = FindRecord(stream, 0, b.size(), kTagSheetSizes, dataEnd);
        EXPECT_EQ(h.end, dataEnd == DataEndTag::kEndsSearch);
        if (!h.end) {
            EXPECT_EQ(h.contentStart, sizesContent);
            EXPECT_EQ(h.length, 1u);
        }
    }
    // Before the record tagged EndOfData, the search finds as ever.
    EXPECT_FALSE(FindRecord(stream, 0, b.size(), 0x4201, DataEndTag::kEndsSearch).end);
}

// An entry: 16 bits, its number, 12 bytes, then a 16-bit count and a 32-bit
// position; the next entry lies 4 bytes per count after that position.
void Entry(std::vector<uint8_t>& b, uint16_t number, uint16_t count, uint32_t position) {
    Put16(b, 0);
    Put16(b, number);
    b.resize(b.size() + 12);
    Put16(b, count);
    Put32(b, position);
}

// The entries NextEntry gives, as (start, number) pairs.
std::vector<std::pair<uint32_t, uint32_t>> EntriesOf(EntryChain chain) {
    std::vector<std::pair<uint32_t, uint32_t>> got;
    while (NextEntry(chain)) got.emplace_back(chain.entry.start, chain.entry.number);
    return got;
}

TEST_F(RecordWalks, ChainEndsWhereItStopsLeadingAheadIsCutOrReachesItsEnd) {
    using Entries = std::vector<std::pair<uint32_t, uint32_t>>;
    std::vector<uint8_t> b;
    Entry(b, 7, 1, 22);   // next at 22 + 4 = 26
    b.resize(26);
    Entry(b, 8, 0, 10);   // leads back: the chain ends here
    Cursor c = Over(b);
    EXPECT_EQ(EntriesOf(ChainFrom(c, 0, kPastTheEnd)), (Entries{{0, 7}, {26, 8}}));
    EXPECT_EQ(EntriesOf(ChainFrom(c, 0, 26)), (Entries{{0, 7}}));  // the second lies at the end
    EXPECT_EQ(EntriesOf(ChainFrom(c, 26, kPastTheEnd)), (Entries{{26, 8}}));

    Close();
    std::vector<uint8_t> cut;
    Entry(cut, 7, 1, 22);
    cut.resize(cut.size() - 2);  // the tail's position is cut
    Cursor d = Over(cut);
    EXPECT_EQ(EntriesOf(ChainFrom(d, 0, kPastTheEnd)), (Entries{{0, 7}}));
}

// A table beside the data read ahead gives what reading each value on its
// own gives: the values, the cut where the stream or the range ends (also
// inside a value), and the cursor where it was, across refills.
TEST_F(RecordWalks, ValuesReadAheadAreTheValuesReadOneByOne) {
    struct Case {
        uint32_t streamBytes;
        uint32_t tableAt;
        uint32_t rangeEnd;  // of the cursor that reads; 0: the whole stream
        uint32_t values;    // taken
    };
    const Case cases[] = {
        {3000, 10, 0, 800},     // the stream ends inside a value
        {3000, 2, 1203, 400},   // the range ends inside a value
        {1030, 0, 0, 260},      // a refill right after the first read ahead
        {3000, 5000, 0, 3},     // past the stream
        {600, 100, 0, 0},       // none taken
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> bytes(k.streamBytes);
        for (uint32_t i = 0; i < k.streamBytes; ++i) bytes[i] = uint8_t(i * 7 + i / 256);
        struct Taken {
            bool read;
            uint32_t value, at, next;
            bool operator==(const Taken&) const = default;
        };
        auto take = [&](bool ahead) {
            Cursor whole = Over(bytes);
            Cursor c = k.rangeEnd != 0 ? SubCursor(whole, 1, k.rangeEnd) : whole;
            SeekTo(c, 1);
            ValuesAhead cache{};
            uint32_t at = k.tableAt;
            std::vector<Taken> got;
            for (uint32_t i = 0; i < k.values; ++i) {
                uint32_t value = 1;
                bool read = ahead ? Read32Ahead(c, &at, &value, cache) : Read32At(c, &at, &value);
                got.push_back({read, value, at, Read8(c)});  // the cursor reads on where it was
            }
            EXPECT_TRUE(Ok(c));
            if (k.rangeEnd != 0) CloseSubCursor(c);
            Close();
            return got;
        };
        const std::vector<Taken> one = take(false);
        EXPECT_EQ(take(true), one) << "table at " << k.tableAt;
        if (k.values > 0 && k.tableAt < k.streamBytes) {
            EXPECT_TRUE(one.front().read);
        }
    }
}

}  // namespace
}  // namespace sdc::calc
