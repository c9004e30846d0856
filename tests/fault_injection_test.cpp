// Failure injection at every allocation and every I/O call: for a set of
// documents, the Nth host block allocation, the Nth heap allocation of the
// filter, and the Nth read, seek or tell of a child stream fail, for every N
// until a run makes fewer such calls than N. Each run must end, with the
// codes a failure may give and an output that is the clean run's output with
// parts left out, and must release every block, buffer and stream.
//
// The filter loaded here is a test copy built from the same sources with its
// heap allocations wrapped (heap_fault_wrap.cpp), so that they can be made
// to fail and counted.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/driver/driver.h"
#include "host/driver/filter_library.h"
#include "host/streams/memory_storage.h"
#include "host/services/host_control.h"
#include "host/sinks/trace_sink.h"
#include "sdc/fixtures/document.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

// ---- the heap-fault copy of the filter --------------------------------------

struct HeapFaults {
    void (*failNth)(uint64_t n, int andAllAfter);
    uint64_t (*calls)();
    int64_t (*held)();
};

const host::FilterLibrary& FaultFilter() {
    static host::FilterLibrary filter(SDC_HEAPFAULT_FILTER_PATH);
    return filter;
}

const HeapFaults& Heap() {
    static const HeapFaults heap = [] {
        const host::FilterLibrary& f = FaultFilter();
        HeapFaults h{reinterpret_cast<void (*)(uint64_t, int)>(f.symbol("sdc_heapfault_fail_nth")),
                     reinterpret_cast<uint64_t (*)()>(f.symbol("sdc_heapfault_calls")),
                     reinterpret_cast<int64_t (*)()>(f.symbol("sdc_heapfault_held"))};
        if (!h.failNth || !h.calls || !h.held) throw std::runtime_error("the heap-fault filter lacks its controls");
        return h;
    }();
    return heap;
}

// ---- documents ------------------------------------------------------------

struct NamedDocument {
    const char* name;
    fx::StreamMap streams;
};

fx::EditObject StyleTextEdit() {
    fx::EditObject o;
    o.paragraphs.push_back(fx::para("\xFF", fx::kStyleTextItem));
    return o;
}

std::vector<NamedDocument> Documents() {
    std::vector<NamedDocument> docs;
    {
        fx::Document d;
        d.sheet("One")
            .number(0, 0, 1.5)
            .text(0, 2, "text")
            .formulaNumber(1, 0, 2, fx::kClassDate)
            .formulaText(1, 1, "result")
            .edit(2, 3, {"ab", "c"});
        docs.push_back({"one sheet", d.streams()});
    }
    {
        fx::Document d;
        d.sheet("First").number(0, 0, 1);
        d.sheet("Blank");
        d.sheet("Third").text(2, 4, "x").trailer();
        d.sheet("Fourth").date(1, 1, 2001, 12, 31);
        docs.push_back({"several sheets", d.streams()});
    }
    {
        // More sheets than the first index block holds: the index grows.
        fx::Document d;
        for (int i = 0; i < 201; ++i) d.sheet("S" + std::to_string(i)).number(0, 0, i);
        docs.push_back({"201 sheets", d.streams()});
    }
    {
        fx::Document d;
        fx::EditObject other;
        other.paragraphs.push_back(fx::para("styled", 4007));
        d.sheet("Styles").edit(0, 0, StyleTextEdit()).edit(0, 1, StyleTextEdit()).edit(1, 0, other).edit(1, 2,
                                                                                                       StyleTextEdit());
        d.styles.textItems({"first item", "second item", "third item"});
        d.styles.style(4007, {fx::styleItem("name", "skipped")});
        docs.push_back({"style list", d.streams()});
    }
    {
        fx::Document d;
        d.sheet("Summary").number(0, 0, 1);
        d.info.created = {{"Ann Author"}, fx::dateValue(2002, 11, 4), 0};
        d.info.modified = {{"Ed Editor"}, fx::dateValue(2003, 2, 28), 0};
        d.info.printed = {{"Pat Printer"}, fx::dateValue(2003, 3, 1), 0};
        d.info.title = {"Title"};
        d.info.subject = {"Subject"};
        d.info.comment = {"Comment"};
        d.info.keywords = {"Keywords"};
        d.info.user[0] = {{"Department"}, {"Accounts"}};
        d.info.user[3] = {{""}, {"no name"}};
        d.info.time = fx::timeValue(9, 5, 7);
        d.info.number = 31;
        d.withVersionList = false;
        docs.push_back({"summary", d.streams()});
    }
    {
        fx::Document d;
        d.sheet("Versions").text(0, 0, "v");
        d.versions.add("Ann Author", "first draft", fx::dateValue(2002, 11, 4))
            .add("Ed Editor", "figures checked", fx::dateValue(2003, 2, 28))
            .add("", "", 0);
        docs.push_back({"version list", d.streams()});
    }
    return docs;
}

// ---- one run and its checks -------------------------------------------------

struct Outcome {
    std::string trace;
    host::DriveResult result;
    uint64_t hostAllocations = 0;  // block allocation calls made
    uint64_t heapAllocations = 0;  // filter heap allocation calls made
    host::ChildCallCounts childCalls;
};

struct RunSetup {
    host::TraceAnswers answers{};
    host::MemoryStorageOptions storage{};
    std::function<void(host::MemoryStorage&)> arm;  // sets the fault, once the storage exists
};

// Runs one document and checks that everything it took was given back.
Outcome RunDocument(const fx::StreamMap& streams, const RunSetup& setup, const std::string& what) {
    Outcome run;
    const uint64_t blocksBefore = host::liveBlocks(), lockedBefore = host::lockedBlocks(),
                   misusesBefore = host::misuseCount();
    const int64_t heldBefore = Heap().held();
    {
        host::MemoryStorage storage(streams, setup.storage);
        const uint64_t hostCallsBefore = host::allocationCalls();
        const uint64_t heapCallsBefore = Heap().calls();
        if (setup.arm) setup.arm(storage);
        {
            host::TraceSink sink(run.trace, setup.answers);
            host::DriverOptions options;
            options.silentReadLimit = 1;  // VwStreamRead never returns without output
            run.result = host::runDocument(FaultFilter(), storage.handle(), sink, options);
        }
        host::failNthAllocation(0);
        Heap().failNth(0, 0);
        run.hostAllocations = host::allocationCalls() - hostCallsBefore;
        run.heapAllocations = Heap().calls() - heapCallsBefore;
        run.childCalls = storage.totalCalls();
        EXPECT_EQ(storage.childrenOpen(), 0u) << what << ": child streams left open";
        EXPECT_EQ(storage.misuses(), 0u) << what << ": stream handles misused";
    }
    EXPECT_EQ(host::liveBlocks(), blocksBefore) << what << ": host blocks not freed";
    EXPECT_EQ(host::lockedBlocks(), lockedBefore) << what << ": host blocks left locked";
    EXPECT_EQ(host::misuseCount(), misusesBefore) << what << ": host blocks misused";
    EXPECT_EQ(Heap().held(), heldBefore) << what << ": filter heap allocations not freed";
    EXPECT_FALSE(run.result.damaged()) << what << ": VwStreamRead returned without output";
    return run;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The output calls of faulted, in order, all occur in clean in that order.
// Entry point result lines are checked apart.
bool OutputLeavesOutOnly(const std::string& faulted, const std::string& clean) {
    std::vector<std::string> want = SplitLines(clean);
    size_t at = 0;
    for (const std::string& line : SplitLines(faulted)) {
        if (line.rfind("= ", 0) == 0) continue;
        while (at < want.size() && want[at] != line) ++at;
        if (at == want.size()) return false;
        ++at;
    }
    return true;
}

// Result lines: open may refuse with the given codes, a section with 9,
// reads always answer 0.
void ExpectResults(const std::string& trace, std::initializer_list<int> openCodes, bool sectionMayFail,
                   const std::string& what) {
    for (const std::string& line : SplitLines(trace)) {
        if (line.rfind("= VwStreamOpen ", 0) == 0) {
            int code = std::stoi(line.substr(15));
            EXPECT_NE(std::find(openCodes.begin(), openCodes.end(), code), openCodes.end()) << what << ": " << line;
        } else if (line.rfind("= VwStreamSection ", 0) == 0) {
            int code = std::stoi(line.substr(18));
            EXPECT_TRUE(code == 0 || (sectionMayFail && code == 9)) << what << ": " << line;
        } else if (line.rfind("= VwStreamRead ", 0) == 0) {
            EXPECT_EQ(line, "= VwStreamRead 0") << what;
        }
    }
}

// ---- allocation failures ----------------------------------------------------

struct AllocationKind {
    const char* name;
    std::function<void(uint64_t n, bool all)> failNth;
    uint64_t Outcome::*calls;
};

const AllocationKind kAllocationKinds[] = {
    {"host block", [](uint64_t n, bool all) { host::failNthAllocation(n, all); }, &Outcome::hostAllocations},
    {"filter heap", [](uint64_t n, bool all) { Heap().failNth(n, all ? 1 : 0); }, &Outcome::heapAllocations},
};

TEST(AllocationFailure, EveryAllocationOfEveryDocumentFailsCleanly) {
    for (const NamedDocument& doc : Documents()) {
        const Outcome clean = RunDocument(doc.streams, {}, doc.name);
        ASSERT_TRUE(clean.result.endedNormally()) << doc.name;
        for (const AllocationKind& kind : kAllocationKinds) {
            ASSERT_GT(clean.*kind.calls, 0u) << doc.name << " makes no " << kind.name << " allocation";
            for (bool all : {false, true}) {
                for (uint64_t n = 1;; ++n) {
                    std::string what = std::string(doc.name) + ", " + kind.name + " allocation " +
                                       std::to_string(n) + (all ? " and all after" : "") + " fails";
                    RunSetup setup;
                    setup.arm = [&](host::MemoryStorage&) { kind.failNth(n, all); };
                    const Outcome run = RunDocument(doc.streams, setup, what);
                    if (run.*kind.calls < n) {  // the run no longer reaches the nth allocation
                        EXPECT_EQ(run.trace, clean.trace) << what;
                        break;
                    }
                    EXPECT_TRUE(OutputLeavesOutOnly(run.trace, clean.trace)) << what << "\n" << run.trace;
                    ExpectResults(run.trace, {0, 9}, true, what);
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
    }
}

// The named failures, each with what it costs the host.
TEST(AllocationFailure, EachFailureGivesItsOutcome) {
    fx::Document d;
    d.sheet("First").number(0, 0, 1);
    d.sheet("Second").number(0, 0, 2);
    d.versions.add("v", "w", fx::dateValue(2001, 1, 2));
    const fx::StreamMap streams = d.streams();
    const Outcome clean = RunDocument(streams, {}, "clean");

    struct Case {
        const char* what;
        const AllocationKind& kind;
        uint64_t n;
        host::DocumentOutcome outcome;
        int32_t openCode, sectionCode;
        const char* missing;  // a line of the clean trace that the run lacks
    };
    const AllocationKind& block = kAllocationKinds[0];
    const AllocationKind& heap = kAllocationKinds[1];
    // Host blocks: 1 the instance, 2 the sheet index, then the first sheet name.
    // Heap: the reader record and buffer of each stream in the order opened:
    // document, styles, info at open; info and versions at the first section.
    const Case cases[] = {
        {"instance", block, 1, host::DocumentOutcome::NoInstance, 0, 0, "= VwStreamOpen 0"},
        {"sheet index", block, 2, host::DocumentOutcome::OpenRefused, 9, 0, "= VwStreamOpen 0"},
        {"first sheet name", block, 3, host::DocumentOutcome::Completed, 0, 0, "OutSectionName \"First\""},
        {"document reader record", heap, 1, host::DocumentOutcome::OpenRefused, 9, 0, "= VwStreamOpen 0"},
        {"document reader buffer", heap, 2, host::DocumentOutcome::OpenRefused, 9, 0, "= VwStreamOpen 0"},
        {"style reader", heap, 3, host::DocumentOutcome::OpenRefused, 9, 0, "= VwStreamOpen 0"},
        {"info reader at open", heap, 5, host::DocumentOutcome::OpenRefused, 9, 0, "= VwStreamOpen 0"},
        {"info reader at the first section", heap, 7, host::DocumentOutcome::SectionRefused, 0, 9,
         "OutColumnListBegin"},
        {"version reader", heap, 9, host::DocumentOutcome::Completed, 0, 0, "OutTagBegin 0xA0010004 57 *57"},
    };
    for (const Case& c : cases) {
        RunSetup setup;
        setup.arm = [&](host::MemoryStorage&) { c.kind.failNth(c.n, false); };
        const Outcome run = RunDocument(streams, setup, c.what);
        EXPECT_EQ(run.result.outcome, c.outcome) << c.what;
        EXPECT_EQ(run.result.openCode, c.openCode) << c.what;
        EXPECT_EQ(run.result.sectionCode, c.sectionCode) << c.what;
        EXPECT_NE(clean.trace.find(std::string(c.missing) + "\n"), std::string::npos) << c.what;
        EXPECT_EQ(run.trace.find(std::string(c.missing) + "\n"), std::string::npos) << c.what << "\n" << run.trace;
        EXPECT_TRUE(OutputLeavesOutOnly(run.trace, clean.trace)) << c.what << "\n" << run.trace;
    }
}

// The index grows at the 200th sheet; when the host has no larger block the
// sheets found so far are read, and nothing after them.
TEST(AllocationFailure, FailedIndexGrowthKeepsTheSheetsFound) {
    const fx::StreamMap streams = Documents()[2].streams;  // 201 sheets
    const Outcome clean = RunDocument(streams, {}, "clean");
    EXPECT_EQ(clean.result.sections, 201u);
    RunSetup setup;
    // Host blocks: 1 the instance, 2 the index, 3 its growth.
    setup.arm = [](host::MemoryStorage&) { host::failNthAllocation(3); };
    const Outcome run = RunDocument(streams, setup, "growth fails");
    EXPECT_TRUE(run.result.endedNormally());
    EXPECT_EQ(run.result.sections, 200u);
    EXPECT_NE(run.trace.find("OutSectionName \"S199\"\n"), std::string::npos);
    EXPECT_EQ(run.trace.find("OutSectionName \"S200\"\n"), std::string::npos);
    EXPECT_TRUE(OutputLeavesOutOnly(run.trace, clean.trace));
}

// ---- I/O failures -----------------------------------------------------------

struct IoKind {
    const char* name;
    void (host::MemoryStorage::*fail)(host::Fault);
    uint64_t (*calls)(const host::ChildCallCounts&);
};

const IoKind kIoKinds[] = {
    {"read", &host::MemoryStorage::failRead, [](const host::ChildCallCounts& c) { return c.reads; }},
    {"seek", &host::MemoryStorage::failSeek, [](const host::ChildCallCounts& c) { return c.seeks + c.wideSeeks; }},
    {"tell", &host::MemoryStorage::failTell, [](const host::ChildCallCounts& c) { return c.tells + c.wideTells; }},
};

struct IoVariant {
    const char* name;
    host::MemoryStorageOptions storage;
    host::TraceAnswers answers;
};

std::vector<IoVariant> IoVariants() {
    IoVariant plain{"whole reads", {}, {}};
    IoVariant small{"64-byte reads, narrow pair, stop after every cell", {}, {}};
    small.storage.readChunkLimit = 64;
    small.storage.wideOperations = false;
    small.answers.cellEndBreak = 1;
    return {plain, small};
}

TEST(IoFailure, EveryReadSeekAndTellOfEveryDocumentFailsCleanly) {
    for (const NamedDocument& doc : Documents()) {
        for (const IoVariant& variant : IoVariants()) {
            // The many sheets add time, not paths: one variant is enough.
            if (std::string(doc.name) == "201 sheets" && variant.storage.readChunkLimit != 0) continue;
            RunSetup plain;
            plain.storage = variant.storage;
            plain.answers = variant.answers;
            const Outcome clean = RunDocument(doc.streams, plain, doc.name);
            ASSERT_TRUE(clean.result.endedNormally()) << doc.name;
            // A failed read loses a byte of one value, so the reads after it
            // may take the bytes in other places; what comes out is still
            // bounded by what the streams hold.
            uint64_t bytes = 0;
            for (const auto& [name, stream] : doc.streams) bytes += stream.size();
            for (const IoKind& kind : kIoKinds) {
                for (bool all : {false, true}) {
                    for (uint64_t n = 1;; ++n) {
                        std::string what = std::string(doc.name) + ", " + variant.name + ", " + kind.name + " " +
                                           std::to_string(n) + (all ? " and all after" : "") + " fails";
                        RunSetup setup = plain;
                        setup.arm = [&](host::MemoryStorage& s) { (s.*kind.fail)(host::Fault{n, all}); };
                        const Outcome run = RunDocument(doc.streams, setup, what);
                        if (kind.calls(run.childCalls) < n) {
                            EXPECT_EQ(run.trace, clean.trace) << what;
                            break;
                        }
                        // The failure looks like the end of the data: open may
                        // find no cells, or a summary cut before its protection
                        // flag, which is damage.
                        ExpectResults(run.trace, {0, 9, 10}, false, what);
                        EXPECT_LE(run.result.outputCalls, clean.result.outputCalls + 4 * bytes + 1000) << what;
                        if (::testing::Test::HasFailure()) return;
                    }
                }
            }
        }
    }
}

// Every read failing from the first on: every walk meets the end at once.
TEST(IoFailure, AllReadsFailingLookLikeEmptyStreams) {
    fx::Document d;
    d.sheet("S").number(0, 0, 1);
    RunSetup setup;
    setup.arm = [](host::MemoryStorage& s) { s.failRead(host::Fault{1, true}); };
    const Outcome run = RunDocument(d.streams(), setup, "all reads fail");
    // The summary's protection flag is missing: a damaged document, not a
    // protected one.
    EXPECT_EQ(run.trace, "= VwStreamOpen 9\n");
}

}  // namespace
}  // namespace sdc::test
