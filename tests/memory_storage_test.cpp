// The in-memory storage: the stream operations, the child opening rules,
// fault injection and the call counters that filter tests rely on.
#include "host/streams/memory_storage.h"
#include "tests/storage_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace sdc::host;
using sdc::test::openChild;
using sdc::test::readAll;
using sdc::test::tell;

// Each byte of "Ten" equals its own offset, so a byte that has been read also shows where the read
// took place: the byte at position 2 is 2. The tests below depend on the lengths 10, 0 and 2.
StreamMap sampleStreams() {
    return {{"Ten", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {"Empty", {}}, {"Other", {42, 43}}};
}

TEST(MemoryStorage, DocumentHandleIsAStorageAndRefusesStreamOperations) {
    MemoryStorage storage(sampleStreams());
    StreamHandle doc = storage.handle();
    // Zero is the success answer throughout; any other value is a refusal.
    EXPECT_EQ(doc->query(doc, kHandleQueryIsStorage, 0), 0);
    uint8_t byte;
    uint32_t got = 0, position = 0;
    EXPECT_NE(doc->read(doc, &byte, 1, &got), 0);
    EXPECT_NE(doc->seek(doc, 0, 0), 0);
    EXPECT_NE(doc->tell(doc, &position), 0);
    EXPECT_NE(doc->close(doc), 0);
    // The read, seek, tell and close above each add one misuse, while the query, being a valid
    // call on a document handle, adds none.
    EXPECT_EQ(storage.misuses(), 4u);
}

TEST(MemoryStorage, ChildNamesThatAreRefused) {
    StreamMap streams = sampleStreams();
    // The stream is really in the map, so the refusal below can only come from the form of the
    // name and not from a failed lookup.
    streams["Dir/Ten"] = {1};
    streams[std::string(255, 'x')] = {1};
    MemoryStorage storage(std::move(streams));
    struct Case {
        std::string name;
        bool opens;
    } cases[] = {
        {"Ten", true},
        {"Empty", true},
        {std::string(255, 'x'), true},
        {"Missing", false},
        {"ten", false},     // names are exact
        {"Dir/Ten", false}, // a path, even when a stream of that name exists
        {"/Ten", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamHandle child;
        const int32_t result = openChild(storage.handle(), c.name, child);
        EXPECT_EQ(result == 0, c.opens);
        if (result == 0) {
            EXPECT_NE(child, nullptr);
            child->close(child);
        } else {
            EXPECT_EQ(child, nullptr) << "a failed open leaves no handle behind";
        }
    }
    // The counter covers both kinds of refusal: one unknown name, one name in the wrong case, two
    // with a slash and the empty one make five. The three successful opens leave it alone.
    EXPECT_EQ(storage.failedOpens(), 5u);
}

TEST(MemoryStorage, UnterminatedNameAndBadRequestAreRefused) {
    MemoryStorage storage(sampleStreams());
    MemoryStorage other(sampleStreams());
    StreamHandle doc = storage.handle();
    StreamHandle child = nullptr;

    ChildStreamSpec spec{};
    spec.parent = doc;
    // Filling the whole array leaves no terminating zero, so the name has no end within its field
    // and must be refused rather than read past it.
    std::memset(spec.name, 'T', sizeof spec.name);
    EXPECT_NE(doc->openChild(&child, kOpenChildRequest, &spec, kOpenChildFlag), 0);

    spec = sdc::test::childSpec(doc, "Ten");
    // From here the spec itself is valid, and each call spoils exactly one argument: the request,
    // the flag, the output pointer, then the spec pointer.
    EXPECT_NE(doc->openChild(&child, 12, &spec, kOpenChildFlag), 0);
    EXPECT_NE(doc->openChild(&child, kOpenChildRequest, &spec, 0), 0);
    EXPECT_NE(doc->openChild(nullptr, kOpenChildRequest, &spec, kOpenChildFlag), 0);
    EXPECT_NE(doc->openChild(&child, kOpenChildRequest, nullptr, kOpenChildFlag), 0);
    // Five calls were refused but only three count as misuses, so a refusal and a misuse are not
    // the same thing. Code that checks for bad calls cannot rely on this counter alone.
    EXPECT_EQ(storage.misuses(), 3u);

    // The request names the parent storage; a child of another storage comes from that one.
    spec = sdc::test::childSpec(other.handle(), "Ten");
    ASSERT_EQ(doc->openChild(&child, kOpenChildRequest, &spec, kOpenChildFlag), 0);
    // This also shows that the refused calls above did not count as opened children.
    EXPECT_EQ(storage.childrenOpened(), 0u);
    EXPECT_EQ(other.childrenOpened(), 1u);
    child->close(child);
}

TEST(MemoryStorage, ReadSeekTell) {
    MemoryStorage storage(sampleStreams());
    StreamHandle child;
    ASSERT_EQ(openChild(storage.handle(), "Ten", child), 0);
    uint8_t buffer[16];
    uint32_t got = 0;
    ASSERT_EQ(child->read(child, buffer, 4, &got), 0);
    // A full read of 4 leaves the position at 4, so the next request for 16 can get only the 6
    // bytes that remain.
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buffer[3], 3);
    EXPECT_EQ(tell(child), 4u);
    ASSERT_EQ(child->read(child, buffer, 16, &got), 0);
    EXPECT_EQ(got, 6u) << "a read stops at the end";
    ASSERT_EQ(child->read(child, buffer, 16, &got), 0);
    EXPECT_EQ(got, 0u) << "at the end a read succeeds with nothing";

    // The rows run in order on one handle, which stands at 10 when the loop starts. A refused row
    // therefore expects the position of the row before it, and reordering rows changes the
    // expected values. Whence 2 counts from the end: offset -2 gives 10 - 2 = 8, and -11 would
    // give -1.
    struct Seek {
        int32_t whence, offset;
        bool ok;
        uint32_t position; // after the call
    } seeks[] = {
        {0, 3, true, 3},
        {0, 10, true, 10},   // the end itself
        {0, 11, false, 10},  // past the end: refused, position kept
        {0, -1, false, 10},  // absolute offsets are unsigned: 4294967295
        {2, -2, true, 8},
        {2, 0, true, 10},
        {2, 1, false, 10},
        {2, -11, false, 10}, // before the start
        {0, 0, true, 0},
        {7, 0, false, 0},    // unknown whence
    };
    for (const Seek& s : seeks) {
        SCOPED_TRACE(testing::Message() << "whence " << s.whence << " offset " << s.offset);
        EXPECT_EQ(child->seek(child, s.whence, s.offset) == 0, s.ok);
        EXPECT_EQ(tell(child), s.position);
    }
    // Three back from the end of 10 is position 7, so the rest of the stream is 7, 8, 9.
    ASSERT_EQ(child->seek(child, 2, -3), 0);
    EXPECT_EQ(readAll(child), (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(child->close(child), 0);
}

// The two options are independent. Without wide operations the query still answers 0 although both
// slots are null, and with a query answer of 1 the slots are still filled. A caller has to look at
// the slots as well as the answer before using them.
TEST(MemoryStorage, WideOperationsAndQuery24) {
    struct Case {
        MemoryStorageOptions options;
        bool wideSlots;
        int32_t query24;
    } cases[] = {
        {{}, true, 0},
        {{.wideOperations = false}, false, 0},
        {{.wideQueryAnswer = 1}, true, 1},
    };
    for (const Case& c : cases) {
        MemoryStorage storage(sampleStreams(), c.options);
        StreamHandle child;
        ASSERT_EQ(openChild(storage.handle(), "Ten", child), 0);
        EXPECT_EQ(child->query(child, kHandleQueryWideOk, 0), c.query24);
        EXPECT_NE(child->query(child, kHandleQueryIsStorage, 0), 0) << "a child is not a storage";
        EXPECT_EQ(child->seekWide != nullptr, c.wideSlots);
        EXPECT_EQ(child->tellWide != nullptr, c.wideSlots);
        // Calling through a null slot would crash, so the wide calls run only where the slots are
        // expected.
        if (c.wideSlots) {
            int64_t position = -1;
            EXPECT_EQ(child->seekWide(child, 0, 7), 0);
            EXPECT_EQ(child->tellWide(child, &position), 0);
            EXPECT_EQ(position, 7);
            EXPECT_NE(child->seekWide(child, 0, -1), 0) << "wide offsets are signed";
            // The low 32 bits of this offset are all zero. If it were cut to 32 bits it would
            // become a valid seek to 0, so the refusal shows that the full value is compared.
            EXPECT_NE(child->seekWide(child, 0, int64_t(1) << 33), 0);
            // Wide and narrow calls share one position: the narrow tell sees the 7 set by the wide
            // seek, and the two refused seeks have not moved it.
            EXPECT_EQ(tell(child), 7u);
        }
        child->close(child);
    }
}

TEST(MemoryStorage, ReadChunkLimitGivesShortReads) {
    MemoryStorage storage(sampleStreams(), {.readChunkLimit = 3});
    StreamHandle child;
    ASSERT_EQ(openChild(storage.handle(), "Ten", child), 0);
    uint8_t buffer[10];
    uint32_t got = 0;
    ASSERT_EQ(child->read(child, buffer, 10, &got), 0);
    EXPECT_EQ(got, 3u);
    // Ten bytes less the three already read leaves seven. With at most three per read this takes
    // several reads, so a short read must not be taken for the end of the stream.
    EXPECT_EQ(readAll(child).size(), 7u);
    child->close(child);
}

TEST(MemoryStorage, NthCallFaultsAreCountedAcrossChildren) {
    enum Kind { Read, Seek, WideSeek, Tell, WideTell };
    // Returns whether one call of the given kind succeeded. The arguments are valid for both
    // streams used below, since offset 1 lies inside even the two-byte "Other", so a failure can
    // only come from the injected fault.
    auto callOk = [](StreamHandle h, Kind kind) {
        uint8_t byte;
        uint32_t got = 0, position = 0;
        int64_t wide = 0;
        switch (kind) {
        case Read: return h->read(h, &byte, 1, &got) == 0;
        case Seek: return h->seek(h, 0, 1) == 0;
        case WideSeek: return h->seekWide(h, 0, 1) == 0;
        case Tell: return h->tell(h, &position) == 0;
        case WideTell: return h->tellWide(h, &wide) == 0;
        }
        return false;
    };
    struct Case {
        const char* what;
        void (MemoryStorage::*inject)(Fault);
        Kind first, second; // calls alternate between two children
        // The number is the call that fails, counted from 1, and the flag says whether later calls
        // fail too: {2, false} fails the second only, {3, true} the third and all after it.
        Fault fault;
        // Its length also sets how many calls are made.
        std::vector<bool> expected;
    } cases[] = {
        {"second read", &MemoryStorage::failRead, Read, Read, {2, false}, {true, false, true, true}},
        {"reads from the third on", &MemoryStorage::failRead, Read, Read, {3, true}, {true, true, false, false}},
        {"seeks and wide seeks count together", &MemoryStorage::failSeek, Seek, WideSeek, {2, false},
         {true, false, true, true}},
        {"first tell", &MemoryStorage::failTell, Tell, WideTell, {1, false}, {false, true, true, true}},
        {"every tell", &MemoryStorage::failTell, WideTell, Tell, {1, true}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new storage for each case keeps fault settings and call counts from carrying over.
        MemoryStorage storage(sampleStreams());
        StreamHandle a, b;
        ASSERT_EQ(openChild(storage.handle(), "Ten", a), 0);
        ASSERT_EQ(openChild(storage.handle(), "Other", b), 0);
        (storage.*c.inject)(c.fault);
        std::vector<bool> outcomes;
        // Even steps use the first child and odd steps the second. In the seek case the wide seek
        // on the second child is that child's first call, yet it fails as call 2, so the count is
        // shared by both children and both widths.
        for (size_t i = 0; i < c.expected.size(); ++i)
            outcomes.push_back(i % 2 ? callOk(b, c.second) : callOk(a, c.first));
        EXPECT_EQ(outcomes, c.expected);
        a->close(a);
        b->close(b);
    }
}

TEST(MemoryStorage, FaultCountsFromWhenItIsSet) {
    MemoryStorage storage(sampleStreams());
    StreamHandle child;
    ASSERT_EQ(openChild(storage.handle(), "Ten", child), 0);
    uint8_t byte;
    uint32_t got = 0;
    child->read(child, &byte, 1, &got);
    child->read(child, &byte, 1, &got);
    // Two reads have already happened. If the count ran from the opening of the child, call 1
    // would be long past and the next read would succeed.
    storage.failRead({1, false});
    // A marker value that no one-byte read could store, so an unwanted write to the count would
    // show.
    got = 77;
    EXPECT_NE(child->read(child, &byte, 1, &got), 0);
    EXPECT_EQ(got, 77u) << "a failed read stores nothing";
    EXPECT_EQ(tell(child), 2u) << "a failed read does not move";
    EXPECT_EQ(child->read(child, &byte, 1, &got), 0);
    // The third byte of the stream, so the retry after the fault resumes exactly where the failed
    // read stood.
    EXPECT_EQ(byte, 2);
    child->close(child);
}

TEST(MemoryStorage, CountsEveryCallPerChildAndInTotal) {
    MemoryStorage storage(sampleStreams());
    StreamHandle ten, other, ten2;
    ASSERT_EQ(openChild(storage.handle(), "Ten", ten), 0);
    ASSERT_EQ(openChild(storage.handle(), "Other", other), 0);
    ASSERT_EQ(openChild(storage.handle(), "Ten", ten2), 0);
    EXPECT_EQ(storage.childrenOpen(), 3u);
    // A stream opened twice is listed twice.
    EXPECT_EQ(storage.openChildNames(), (std::vector<std::string>{"Ten", "Other", "Ten"}));

    uint8_t buffer[4];
    uint32_t got, position;
    int64_t wide;
    ten->read(ten, buffer, 4, &got);
    ten->read(ten, buffer, 4, &got);
    ten->seek(ten, 0, 0);
    ten->tell(ten, &position);
    ten->seekWide(ten, 0, 0);
    ten->tellWide(ten, &wide);
    ten->query(ten, kHandleQueryWideOk, 0);
    ten2->read(ten2, buffer, 1, &got);
    other->tell(other, &position);
    ten->close(ten);

    // Counts are kept by stream name, not by handle: two reads through the first handle and one
    // through the other handle on "Ten" make three. They remain available after a close.
    const ChildCallCounts onTen = storage.callsOn("Ten");
    // Fields left out are zero, so the comparison also proves that no other kind of call was made.
    EXPECT_EQ(onTen, (ChildCallCounts{.reads = 3, .seeks = 1, .tells = 1, .wideSeeks = 1, .wideTells = 1,
                                      .queries = 1, .closes = 1}));
    EXPECT_EQ(storage.callsOn("Other"), (ChildCallCounts{.tells = 1}));
    // Eight calls on the first handle, its close included, plus one on each of the other two. The
    // host total below adds the three document calls to these ten.
    EXPECT_EQ(storage.totalCalls().total(), 10u);
    EXPECT_EQ(storage.documentCalls(), 3u) << "three opens";
    EXPECT_EQ(storage.hostCalls(), 13u);
    EXPECT_EQ(storage.childrenClosed(), 1u);
    EXPECT_EQ(storage.childrenOpen(), 2u);
    other->close(other);
    ten2->close(ten2);
    EXPECT_EQ(storage.childrenOpen(), 0u);
    EXPECT_EQ(storage.misuses(), 0u);
}

// Each call here fetches its function pointer through the closed handle, so the storage must keep
// the child's memory valid after close and may not free it there.
TEST(MemoryStorage, CallsAfterCloseAreMisusesNotCrashes) {
    MemoryStorage storage(sampleStreams());
    StreamHandle child;
    ASSERT_EQ(openChild(storage.handle(), "Ten", child), 0);
    ASSERT_EQ(child->close(child), 0);
    uint8_t byte;
    uint32_t got;
    EXPECT_NE(child->close(child), 0);
    EXPECT_NE(child->read(child, &byte, 1, &got), 0);
    EXPECT_NE(child->seek(child, 0, 0), 0);
    EXPECT_EQ(storage.misuses(), 3u);
    // The refused second close counts as a misuse and not as another closed child.
    EXPECT_EQ(storage.childrenClosed(), 1u);
}

// Both edits come after the storage is built, so an open has to look the name up in the live map
// and not in a copy taken at construction.
TEST(MemoryStorage, EditsBeforeOpeningAreSeen) {
    MemoryStorage storage(sampleStreams());
    storage.streams()["Late"] = {9, 9};
    storage.streams().erase("Ten");
    StreamHandle child;
    EXPECT_NE(openChild(storage.handle(), "Ten", child), 0);
    ASSERT_EQ(openChild(storage.handle(), "Late", child), 0);
    EXPECT_EQ(readAll(child), (std::vector<uint8_t>{9, 9}));
    child->close(child);
}

} // namespace
