// The reader's window, its little-endian reads, the end-of-data signal, and
// the host calls it makes (none while a read or seek stays in the window);
// the cursor over it: faults, ranges and nested ranges.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "host/streams/memory_storage.h"
#include "host/services/host_control.h"
#include "storage/buffered_reader.h"
#include "storage/cursor.h"

namespace sdc {
namespace {

// Within 256 bytes no value repeats, as 7 is odd, and i / 256 shifts each further stretch by one:
// byte 0 is 0, byte 256 is 1 and byte 2048 is 8. A read from the wrong window therefore gives a
// wrong value even when it is off by a multiple of 256.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + i / 256);
    return bytes;
}

class Reader : public ::testing::Test {
protected:
    // Some tests call this between their cases, and the framework calls it once more at the end,
    // so it must leave empty lists behind. ReaderDestroy hands back the child stream, which is
    // closed here while its storage still exists; the storages go after that.
    void TearDown() override {
        for (BufferedReader* r : readers_) {
            StreamHandle h = ReaderDestroy(r);
            h->close(h);
        }
        readers_.clear();
        storages_.clear();
        host::clearAllOptions();
    }
    // Gives a reader over a storage of its own with the one stream s. Options that shape the
    // reader, such as its window size, must be set before this call. The fixture keeps the reader
    // and destroys it.
    BufferedReader* Open(std::vector<uint8_t> bytes, host::MemoryStorageOptions options = {}) {
        storages_.push_back(std::make_unique<host::MemoryStorage>(host::StreamMap{{"s", std::move(bytes)}}, options));
        storage_ = storages_.back().get();
        ChildStreamSpec spec{};
        spec.parent = storage_->handle();
        std::strcpy(spec.name, "s");
        StreamHandle child = nullptr;
        EXPECT_EQ(spec.parent->openChild(&child, kOpenChildRequest, &spec, kOpenChildFlag), 0);
        BufferedReader* r = ReaderCreate(child);
        EXPECT_NE(r, nullptr);
        readers_.push_back(r);
        return r;
    }
    // Counts for the storage opened last. In a test with two readers, the counts of the first must
    // be taken before the second is opened.
    host::ChildCallCounts Calls() const { return storage_->callsOn("s"); }

    // Every reader of a test and the storage behind it live until the test ends.
    std::vector<std::unique_ptr<host::MemoryStorage>> storages_;
    std::vector<BufferedReader*> readers_;
    host::MemoryStorage* storage_ = nullptr;  // the latest
};

TEST_F(Reader, WindowSizeFromTheHostOption) {
    struct Case {
        bool set;
        uint32_t kib;
        uint32_t capacity;
    };
    // The option is in KiB, with 2048 bytes when it is unset or 0. 0x00400000 KiB is exactly 2^32
    // bytes, which would wrap to 0 in 32 bits; it has to end at the cap of 64 MiB instead, like
    // the largest value.
    const Case cases[] = {{false, 0, 2048}, {true, 4, 4096}, {true, 0, 2048}, {true, 64, 65536},
                          {true, 0x00400000u, 64u << 20}, {true, 0xFFFFFFFFu, 64u << 20}};
    for (const Case& c : cases) {
        host::clearAllOptions();
        if (c.set) host::setOption(kOptionReaderBufferKiB, c.kib);
        BufferedReader* r = Open({1, 2, 3});
        EXPECT_EQ(r->capacity, c.capacity) << c.kib;
        EXPECT_EQ(ReaderTell(r), 0u);
        TearDown();
    }
}

TEST_F(Reader, ValuesAreLittleEndian) {
    BufferedReader* r = Open({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFF});
    EXPECT_EQ(ReadByte(r), 0x01);
    EXPECT_EQ(ReadU16(r), 0x0302);
    EXPECT_EQ(ReadU32(r), 0x07060504u);
    // A stored FF comes back as 255, not as the -1 that marks the end, because the result is wider
    // than a byte.
    EXPECT_EQ(ReadByte(r), 0xFF);
    EXPECT_EQ(ReaderTell(r), 8u);
}

TEST_F(Reader, EndOfDataIsAllOnesHoweverManyBytesRemain) {
    BufferedReader* r = Open({0x34, 0x12, 0x56});
    EXPECT_EQ(ReadU16(r), 0x1234);
    EXPECT_EQ(ReadU16(r), -1);  // one byte was still there
    // ReadU32 has no value to spare for the end: a stored FFFFFFFF would look the same. The
    // reader's stop field, checked below, tells why reading ended.
    EXPECT_EQ(ReadU32(r), 0xFFFFFFFFu);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadByte(r), -1);
        EXPECT_EQ(ReaderTell(r), 3u);
    }
    EXPECT_EQ(r->stop, kStopDataEnd);

    BufferedReader* two = Open({0xAA, 0xBB});
    EXPECT_EQ(ReadU32(two), 0xFFFFFFFFu);
    EXPECT_EQ(PeekU16(Open({0x7F})), -1);
}

TEST_F(Reader, NoHostCallWhileReadsAndSeeksStayInTheWindow) {
    BufferedReader* r = Open(Counting(10000));
    ReadByte(r);
    host::ChildCallCounts afterFill = Calls();
    EXPECT_EQ(afterFill.reads, 1u);
    // These 2047 reads use up the window to its last byte. The reader must not fetch the next one
    // ahead of need, or the counts would differ.
    for (int i = 1; i < 2048; ++i) ReadByte(r);
    EXPECT_EQ(Calls(), afterFill);
    ReaderSeek(r, 100, kSeekFromStart);  // back into the spent window
    host::ChildCallCounts before = Calls();
    EXPECT_EQ(before, afterFill);
    ReadU16(r);
    PeekU16(r);
    // The offset read takes bytes 2000 to 2003, still inside the window. The position is 102 after
    // ReadU16, so the relative seek goes to 112.
    uint32_t at = 2000;
    ReadU32At(r, &at);
    ReaderSeek(r, 10, kSeekFromHere);
    ReaderSeek(r, 2047, kSeekFromStart);  // the window's last byte
    EXPECT_EQ(ReadByte(r), Counting(10000)[2047]);
    EXPECT_EQ(Calls(), before);
}

TEST_F(Reader, SeekingToTheWindowEndLeavesIt) {
    BufferedReader* r = Open(Counting(5000));
    ReadByte(r);
    uint64_t seeks = Calls().seeks;
    EXPECT_EQ(ReaderSeek(r, int32_t(r->windowStart + r->filled - 1), kSeekFromStart), 0);
    EXPECT_EQ(Calls().seeks, seeks);
    // The target 2048 is one past the last byte held. It counts as outside, so the host is asked
    // to seek and the window is dropped; the bytes come with the next read.
    EXPECT_EQ(ReaderSeek(r, int32_t(r->windowStart + r->filled), kSeekFromStart), 0);
    EXPECT_EQ(Calls().seeks, seeks + 1);
    EXPECT_EQ(r->filled, 0u);
    EXPECT_EQ(ReaderTell(r), 2048u);
    EXPECT_EQ(ReadByte(r), Counting(5000)[2048]);
}

TEST_F(Reader, RelativeSeekByZero) {
    BufferedReader* fresh = Open(Counting(100));
    // Without a window even a move by 0 is outside it and reaches the host. The same call below
    // costs nothing in a filled window, and one seek again once the window is used up.
    EXPECT_EQ(ReaderSeek(fresh, 0, kSeekFromHere), 0);  // a new reader has no window
    EXPECT_EQ(Calls().seeks, 1u);

    BufferedReader* r = Open(Counting(4096));
    ReadByte(r);
    host::ChildCallCounts inside = Calls();
    ReaderSeek(r, 0, kSeekFromHere);
    EXPECT_EQ(Calls(), inside);
    for (int i = 1; i < 2048; ++i) ReadByte(r);
    ReaderSeek(r, 0, kSeekFromHere);  // the window is used up
    EXPECT_EQ(Calls().seeks, inside.seeks + 1);
    EXPECT_EQ(ReaderTell(r), 2048u);
}

TEST_F(Reader, SeekFromTheEnd) {
    BufferedReader* r = Open(Counting(300));
    EXPECT_EQ(ReaderSeek(r, -10, kSeekFromEnd), 0);
    EXPECT_EQ(ReaderTell(r), 290u);
    EXPECT_EQ(ReadByte(r), Counting(300)[290]);
    // The 7 is no known whence, so the 5 is taken from the start; relative to position 291 it
    // would have given 296.
    EXPECT_EQ(ReaderSeek(r, 5, 7), 0);  // an unknown whence is absolute
    EXPECT_EQ(ReaderTell(r), 5u);
}

TEST_F(Reader, ReadU32AtLeavesThePositionAndAdvancesTheOffset) {
    BufferedReader* r = Open(Counting(200));
    ReaderSeek(r, 7, kSeekFromStart);
    uint32_t offset = 100;
    auto b = Counting(200);
    // Built byte by byte, so that the expected value does not depend on the byte order of the
    // machine running the test.
    uint32_t want = uint32_t(b[100]) | uint32_t(b[101]) << 8 | uint32_t(b[102]) << 16 | uint32_t(b[103]) << 24;
    EXPECT_EQ(ReadU32At(r, &offset), want);
    EXPECT_EQ(offset, 104u);
    EXPECT_EQ(ReaderTell(r), 7u);
    EXPECT_EQ(ReadByte(r), b[7]);
}

TEST_F(Reader, PositioningPairChosenAtEveryFill) {
    struct Case {
        bool wide;
        int32_t query;
        bool expectWide;
    };
    // The wide calls are used only when the stream offers them and answers the query with 0. An
    // answer of 1, or no wide calls at all, leads to the narrow pair.
    const Case cases[] = {{true, 0, true}, {true, 1, false}, {false, 0, false}};
    for (const Case& c : cases) {
        host::MemoryStorageOptions options;
        options.wideOperations = c.wide;
        options.wideQueryAnswer = c.query;
        BufferedReader* r = Open(Counting(5000), options);
        // 4100 bytes need windows at 0, 2048 and 4096. That makes three fills, and the three
        // queries show that the choice is made anew at each.
        for (int i = 0; i < 4100; ++i) ReadByte(r);
        host::ChildCallCounts n = Calls();
        EXPECT_EQ(n.reads, 3u);
        EXPECT_EQ(n.queries, 3u);
        EXPECT_EQ(n.wideTells > 0, c.expectWide) << c.wide << c.query;
        EXPECT_EQ(n.tells > 0, !c.expectWide) << c.wide << c.query;
        TearDown();
    }
}

TEST_F(Reader, HostFailuresLookLikeTheEndAndAreRetried) {
    BufferedReader* r = Open(Counting(10));
    // A failed read returns the same -1 as the end of the data but must not stick: the position
    // stays at 0, and the next call gets byte 0.
    storage_->failRead({1});
    EXPECT_EQ(ReadByte(r), -1);
    EXPECT_EQ(ReaderTell(r), 0u);
    EXPECT_EQ(ReadByte(r), Counting(10)[0]);  // the next read tries the host again

    BufferedReader* s = Open(Counting(4000));
    ReaderSeek(s, 3000, kSeekFromStart);
    storage_->failSeek({1});
    // The caller learns of the failure from the -1, yet the reader keeps 10 as its position, and
    // the next read has to deliver byte 10, not one from around 3000.
    EXPECT_EQ(ReaderSeek(s, 10, kSeekFromStart), -1);
    EXPECT_EQ(ReaderTell(s), 10u);  // the target stands as the new position
    EXPECT_EQ(ReadByte(s), Counting(4000)[10]);
}

TEST_F(Reader, LengthSkipsNeverMoveBack) {
    BufferedReader* r = Open(Counting(64));
    ReaderSeek(r, 40, kSeekFromStart);
    // 40 + 0xFFFFFFF0 is 0x100000018, which is 24 in 32 bits. A length taken from a file could so
    // send a parser back over bytes it has read; the position stops at the highest value instead,
    // where reads find the end.
    ReaderSkipLength(r, 0xFFFFFFF0u);  // would wrap to 24
    EXPECT_EQ(ReaderTell(r), 0xFFFFFFFFu);
    EXPECT_EQ(ReadByte(r), -1);
    ReaderSeekTo(r, uint64_t(1) << 40);
    EXPECT_EQ(ReaderTell(r), 0xFFFFFFFFu);
}

TEST_F(Reader, ReadBytesInsideTheWindowCopiesWithoutAHostCall) {
    const std::vector<uint8_t> bytes = Counting(3000);
    BufferedReader* r = Open(bytes);
    ReadByte(r);
    host::ChildCallCounts before = Calls();
    uint8_t out[8] = {};
    // Byte 0 is already read, so the copy is bytes 1 to 8 and the position ends at 9.
    EXPECT_EQ(ReadBytes(r, out, 8), 8u);
    EXPECT_EQ(std::memcmp(out, &bytes[1], 8), 0);
    EXPECT_EQ(ReaderTell(r), 9u);
    EXPECT_EQ(ReadByte(r), bytes[9]);
    EXPECT_EQ(Calls(), before);
}

TEST_F(Reader, ReadBytesAcrossTheWindowEndRefillsLikeSingleReads) {
    const std::vector<uint8_t> bytes = Counting(3000);
    BufferedReader* r = Open(bytes);
    ReadByte(r);  // window 0..2047
    ReaderSeek(r, 2045, kSeekFromStart);
    uint8_t out[8] = {};
    EXPECT_EQ(ReadBytes(r, out, 8), 8u);  // three from this window, five from the next
    EXPECT_EQ(std::memcmp(out, &bytes[2045], 8), 0);
    EXPECT_EQ(ReaderTell(r), 2053u);
    EXPECT_EQ(r->windowStart, 2048);
}

TEST_F(Reader, ReadBytesStopsAtTheFirstMissingByte) {
    BufferedReader* r = Open({1, 2, 3, 4, 5});
    ReaderSeek(r, 2, kSeekFromStart);
    uint8_t out[8] = {};
    // The result is the count of bytes delivered, here 3, 4 and 5 from offset 2. A caller must
    // compare it with what it asked for, as a short read gives no other sign in the result.
    EXPECT_EQ(ReadBytes(r, out, 8), 3u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[2], 5);
    EXPECT_EQ(ReaderTell(r), 5u);
    EXPECT_EQ(ReadByte(r), -1);
}

TEST_F(Reader, TakeInWindowOnlyWhenEveryByteIsThere) {
    const std::vector<uint8_t> bytes = Counting(3000);
    BufferedReader* r = Open(bytes);
    EXPECT_EQ(TakeInWindow(r, 1), nullptr);  // a new reader holds nothing
    EXPECT_EQ(ReaderTell(r), 0u);
    ReadByte(r);
    // TakeInWindow never fills the window: it gives all the bytes or null, and null leaves the
    // position alone. So the caller can fall back to ordinary reads from the same place, as the
    // last line does after 9 bytes were asked for with 8 left.
    const uint8_t* taken = TakeInWindow(r, 2047);  // exactly the rest of the window
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken[0], bytes[1]);
    EXPECT_EQ(taken[2046], bytes[2047]);
    EXPECT_EQ(ReaderTell(r), 2048u);
    ReaderSeek(r, 2040, kSeekFromStart);
    EXPECT_EQ(TakeInWindow(r, 9), nullptr);  // one byte short
    EXPECT_EQ(ReaderTell(r), 2040u);
    EXPECT_EQ(ReadByte(r), bytes[2040]);
}

// Each read of each width, cut by the end of the stream at every place: the
// value is 0, the fault is kFaultCutShort and stays through later reads that
// succeed after a move back.
TEST_F(Reader, CursorReadCutByTheStreamGivesZeroAndAStickyFault) {
    using ReadFn = uint32_t (*)(Cursor&);
    const struct {
        ReadFn read;
        uint32_t width;
    } reads[] = {{&Read8, 1}, {&Read16, 2}, {&Read24, 3}, {&Read32, 4}};
    for (const auto& read : reads) {
        // have runs from no byte of the value to one short of it, ten cuts over the four widths.
        // For Read32 the streams are 4 to 7 bytes long.
        for (uint32_t have = 0; have < read.width; ++have) {
            std::vector<uint8_t> bytes = {0x11, 0x22, 0x33, 0x44};
            bytes.resize(4 + have);  // four bytes read first, then `have` of the value
            Cursor c = StreamCursor(Open(bytes));
            EXPECT_EQ(Read32(c), 0x44332211u);
            EXPECT_EQ(read.read(c), 0u) << read.width << " " << have;
            EXPECT_EQ(c.fault, kFaultCutShort);
            // The move and the read succeed, but the fault remains. A parser can thus do a row of
            // reads and check Ok once at the end, without a later success hiding an earlier cut.
            SeekTo(c, 0);
            EXPECT_EQ(Read8(c), 0x11u);
            EXPECT_FALSE(Ok(c));
        }
    }
    Cursor bytes = StreamCursor(Open({1, 2, 3}));
    uint8_t out[8];
    EXPECT_FALSE(ReadInto(bytes, out, 8));
    EXPECT_EQ(bytes.fault, kFaultCutShort);
}

// A nested range closes the window at its end: the fast paths see no byte
// past it, a read across it is refused whole and moves nothing, and closing
// the range gives the bytes back without another host call.
TEST_F(Reader, CursorSubRangeStopsEveryReadAtItsEnd) {
    Cursor outer = StreamCursor(Open(Counting(600)));
    // This read loads all 600 bytes into the window. Whatever stops the inner cursor afterwards is
    // its range, not a lack of loaded data.
    Read8(outer);
    host::ChildCallCounts loaded = Calls();
    Cursor inner = SubCursor(outer, 100, 106);
    EXPECT_EQ(Tell(inner), 100u);
    EXPECT_EQ(Read32(inner), uint32_t(Counting(600)[100]) | uint32_t(Counting(600)[101]) << 8 |
                                 uint32_t(Counting(600)[102]) << 16 | uint32_t(Counting(600)[103]) << 24);
    // Only bytes 104 and 105 are left in the range, so four are refused by Take and by Read32
    // alike. Since neither moves, Read16 can still take the two after ClearFault.
    EXPECT_EQ(Take(inner, 4), nullptr);
    EXPECT_EQ(Read32(inner), 0u);
    EXPECT_EQ(inner.fault, kFaultOutOfRange);
    EXPECT_EQ(Tell(inner), 104u);  // refused whole
    ClearFault(inner);
    EXPECT_EQ(Read16(inner), uint32_t(Counting(600)[104] | Counting(600)[105] << 8));
    EXPECT_EQ(Read8(inner), 0u);
    EXPECT_EQ(inner.fault, kFaultOutOfRange);
    EXPECT_EQ(Left(inner), 0u);
    CloseSubCursor(inner);
    // The fault belongs to the inner cursor and does not pass to the outer one. The position is
    // shared, though: the outer cursor goes on at 106, where the inner one stopped, not at 0 or 1.
    EXPECT_TRUE(Ok(outer));
    EXPECT_EQ(Read8(outer), uint32_t(Counting(600)[106]));
    EXPECT_EQ(Calls(), loaded);
}

TEST_F(Reader, CursorMovesOutsideTheRangeFaultAndGoToItsEnd) {
    struct Case {
        const char* what;
        bool (*move)(Cursor&);
        uint32_t landed;
        uint8_t fault;
    };
    // The range is 10 to 20, and its end is a legal place to stand. Each faulted move lands on 20,
    // even one aimed at 9, so nothing is left to read after it. The wrapping skip would reach 9 in
    // 32 bits. FinishAt with a target already passed neither moves back nor faults.
    const Case cases[] = {
        {"seek inside", [](Cursor& c) { return SeekTo(c, 15); }, 15, kFaultNone},
        {"seek to the end", [](Cursor& c) { return SeekTo(c, 20); }, 20, kFaultNone},
        {"seek before", [](Cursor& c) { return SeekTo(c, 9); }, 20, kFaultOutOfRange},
        {"seek past", [](Cursor& c) { return SeekTo(c, 21); }, 20, kFaultOutOfRange},
        {"skip inside", [](Cursor& c) { return Skip(c, 10); }, 20, kFaultNone},
        {"skip past", [](Cursor& c) { return Skip(c, 11); }, 20, kFaultOutOfRange},
        {"skip wrapping", [](Cursor& c) { return Skip(c, 0xFFFFFFFFull); }, 20, kFaultOutOfRange},
        {"finish behind", [](Cursor& c) { FinishAt(c, 5); return Ok(c); }, 10, kFaultNone},
    };
    for (const Case& k : cases) {
        Cursor outer = StreamCursor(Open(Counting(64)));
        Cursor c = SubCursor(outer, 10, 20);
        EXPECT_EQ(k.move(c), k.fault == kFaultNone) << k.what;
        EXPECT_EQ(Tell(c), k.landed) << k.what;
        EXPECT_EQ(c.fault, k.fault) << k.what;
        CloseSubCursor(c);
    }
}

TEST_F(Reader, CursorSubRangeOutsideItsParentIsBornFaulted) {
    Cursor outer = StreamCursor(Open(Counting(64)));
    Cursor parent = SubCursor(outer, 10, 30);
    Cursor fits = SubCursor(parent, 12, 30);
    EXPECT_TRUE(Ok(fits));
    CloseSubCursor(fits);
    // One range ends past its parent, one begins before it, and one ends before it begins. Each
    // child is faulted from the start, but its end must still lie within the parent, so that the
    // read below can reach nothing outside.
    for (auto [begin, end] : {std::pair<uint32_t, uint64_t>{12, 31}, {5, 20}, {20, 15}}) {
        Cursor child = SubCursor(parent, begin, end);
        EXPECT_EQ(child.fault, kFaultOutOfRange) << begin << " " << end;
        EXPECT_LE(child.end, parent.end);
        Read8(child);
        CloseSubCursor(child);
    }
    EXPECT_TRUE(Ok(parent));
    CloseSubCursor(parent);
    // Offset 40 lies outside the parent's 10 to 30. Reaching it shows that closing the ranges,
    // inner before outer, has given the outer cursor its full reach back.
    SeekTo(outer, 40);
    EXPECT_EQ(Read8(outer), uint32_t(Counting(64)[40]));
}

}  // namespace
}  // namespace sdc
