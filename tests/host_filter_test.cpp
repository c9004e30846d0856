// The host's handles with the real filter: a document gives the same trace
// whichever storage carries it and however the storage answers (wide pair
// or not, short reads), and leaves no child stream or memory block behind.
#include "host/driver/driver.h"
#include "host/streams/memory_storage.h"
#include "host/compound/ole2_storage.h"
#include "host/services/host_control.h"
#include "host/sinks/trace_sink.h"

#include <gtest/gtest.h>

#include "sample_files.h"

#include <thread>
#include <vector>

namespace {

using namespace sdc::host;

const char* const kSamples[] = {"nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc",
                                "example-calc52.sdc"};

// Runs the document once and returns its trace. The sink writes into text, so it is flushed before
// text is returned; EXPECT is used because gtest's ASSERT needs a function returning void.
std::string traceThrough(const FilterLibrary& filter, StreamHandle document) {
    std::string text;
    TraceSink sink(text);
    const DriveResult result = runDocument(filter, document, sink);
    sink.flush();
    EXPECT_TRUE(result.endedNormally());
    return text;
}

// The trace read from the file itself is the reference; the same root streams are then served from
// memory, once for each variant.
TEST(HostWithFilter, EveryStorageGivesTheSameTrace) {
    SKIP_WITHOUT_SAMPLES(kSamples);
    const FilterLibrary filter(SDC_FILTER_PATH);
    for (const char* name : kSamples) {
        SCOPED_TRACE(name);
        const uint64_t blocksBefore = liveBlocks();
        Ole2Storage file(sample_files::Path(name));
        const std::string reference = traceThrough(filter, file.handle());
        EXPECT_EQ(file.childrenOpen(), 0u);
        // Without this, the zero above would also hold if the filter had opened no child at all.
        EXPECT_GT(file.childrenOpened(), 0u);

        struct Variant {
            const char* what;
            MemoryStorageOptions options;
        } variants[] = {
            {"wide pair", {}},
            {"no wide slots", {.wideOperations = false}},
            {"query 24 refuses the wide pair", {.wideQueryAnswer = 1}},
            {"reads of at most 7 bytes", {.readChunkLimit = 7}},
        };
        for (const Variant& v : variants) {
            SCOPED_TRACE(v.what);
            MemoryStorage memory(file.readRootStreams(), v.options);
            EXPECT_EQ(traceThrough(filter, memory.handle()), reference);
            EXPECT_EQ(memory.childrenOpen(), 0u);
            EXPECT_EQ(memory.misuses(), 0u);
            const ChildCallCounts calls = memory.totalCalls();
            // Missing slots or a non-zero answer to the query both rule the wide pair out, so not
            // one wide call may be counted. The other two variants set no such limit.
            if (!v.options.wideOperations || v.options.wideQueryAnswer != 0) {
                EXPECT_EQ(calls.wideSeeks + calls.wideTells, 0u) << "the wide pair was not permitted";
            }
        }
        // memory is gone by now but file is still open, so file may hold no host block either.
        EXPECT_EQ(liveBlocks(), blocksBefore);
    }
}

TEST(HostWithFilter, DocumentsConvertOnSeveralThreadsAtOnce) {
    SKIP_WITHOUT_SAMPLES(kSamples);
    // One loaded filter, one instance and one file per conversion, as sdcconv
    // will run them; the shared host services must keep up.
    const FilterLibrary filter(SDC_FILTER_PATH);
    std::vector<std::string> references;
    for (const char* name : kSamples) {
        Ole2Storage file(sample_files::Path(name));
        references.push_back(traceThrough(filter, file.handle()));
    }
    const uint64_t blocksBefore = liveBlocks();
    const uint64_t misusesBefore = misuseCount();
    // Sized up front: each thread writes only its own element, and the vector never moves under
    // them.
    std::vector<std::string> results(16);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        // i is copied since the loop goes on changing it; the rest is shared by reference and
        // outlives the threads, which are joined below. Threads 1, 5, 9 and 13 all convert
        // kSamples[1].
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                Ole2Storage file(sample_files::Path(kSamples[i % 4]));
                results[i] = traceThrough(filter, file.handle());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], references[i % 4]) << kSamples[i % 4];
    EXPECT_EQ(liveBlocks(), blocksBefore);
    EXPECT_EQ(misuseCount(), misusesBefore);
}

} // namespace
