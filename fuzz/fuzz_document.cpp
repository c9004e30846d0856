// The whole document through the driver loop: the input becomes the child
// streams of an in-memory storage and the host's answers (fuzz/framing.h).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/framing.h"
#include "fuzz/fuzz_support.h"
#include "host/driver/driver.h"
#include "host/streams/memory_storage.h"
#include "host/sinks/output_routines.h"
#include "host/services/host_control.h"
#include "interface/filter_abi.h"

using namespace sdc;
using namespace sdc::fuzz;

namespace {

constexpr uint64_t kMostReads = 1'000'000;

// One save and one later restore of the reading position.
struct SaveRestore {
    uint64_t saveAt = 0, restoreAt = 0;  // read call numbers, from 1; 0 = never
    std::optional<SaveData> saved;
    uint32_t savedPosition = 0;

    explicit SaveRestore(uint8_t plan) {
        if (plan == 0) return;
        saveAt = (plan & 0x0F) + 1u;
        restoreAt = saveAt + (plan >> 4) + 1u;
    }
};

// Runs one case and returns its trace.
const std::string& RunCase(const Case& c, std::string& trace) {
    if (c.host.windowKiB == 0) host::clearOption(kOptionReaderBufferKiB);
    else host::setOption(kOptionReaderBufferKiB, c.host.windowKiB == 255 ? 0 : c.host.windowKiB);
    if ((c.host.wide & 4) != 0) host::setOption(kOptionCellFormats, 1);
    else host::clearOption(kOptionCellFormats);
    if ((c.host.wide & 8) != 0) host::setOption(kOptionWorkbookCalls, 1);
    else host::clearOption(kOptionWorkbookCalls);
    // The objects on the sheets and the number formats' sub-formats come
    // with the workbook calls.
    if ((c.host.wide & 8) != 0) host::setOption(kOptionEmbeddedObjects, 1);
    else host::clearOption(kOptionEmbeddedObjects);
    if ((c.host.wide & 8) != 0) host::setOption(kOptionFormatSections, 1);
    else host::clearOption(kOptionFormatSections);
    if ((c.host.wide & 16) != 0) host::setOption(kOptionSalvage, 1);
    else host::clearOption(kOptionSalvage);
    if ((c.host.wide & 32) != 0) host::setOption(kOptionFullTimeStamps, 1);
    else host::clearOption(kOptionFullTimeStamps);

    host::MemoryStorageOptions storageOptions;
    storageOptions.wideOperations = (c.host.wide & 1) == 0;
    storageOptions.wideQueryAnswer = (c.host.wide & 2) != 0 ? 1 : 0;
    storageOptions.readChunkLimit = c.host.readChunk;
    host::MemoryStorage storage(c.streams, storageOptions);

    trace.clear();
    const HostMemoryMark mark = HostMemoryMark::Now();
    {
        AnsweringSink sink(trace, c.host.stopEveryCell, (c.host.flags & 1) != 0);
        host::FilterSession session(Filter(), sink);
        SaveRestore plans[2] = {SaveRestore(c.host.save1), SaveRestore(c.host.save2)};
        uint64_t reads = 0;

        if (session.open(storage.handle()) == 0) {
            for (bool over = false; !over;) {
                if (session.section() != 0) break;
                const host::CallEffects& started = session.lastCall();
                if (started.documentEnd && !started.sectionType) break;
                for (;;) {
                    ++reads;
                    for (SaveRestore& p : plans) {
                        if (reads == p.saveAt) {
                            session.tell();
                            p.saved = session.getData();
                            p.savedPosition = p.saved->streamPos;
                        }
                    }
                    session.read();
                    const host::CallEffects e = session.lastCall();
                    // Every return of VwStreamRead follows output: a sheet end,
                    // the end of the data, or a cell answered with a stop.
                    if (e.outputCalls == 0) Fail("VwStreamRead returned without output");
                    if (reads > kMostReads) Fail("too many VwStreamRead calls");
                    for (SaveRestore& p : plans) {
                        if (reads == p.restoreAt && p.saved) {
                            session.setData(*p.saved);
                            session.seek();
                        }
                    }
                    if (e.sheetEnd || e.documentEnd) break;
                }
            }
            if ((c.host.flags & 2) != 0) {
                // After the end: the end again, and no harm from reads.
                session.section();
                if (!session.lastCall().documentEnd) Fail("a section after the end did not report the end");
                session.read();
                session.tell();
                session.seek();
            }
        }
        session.close();
        if ((c.host.flags & 2) != 0) {
            // With no document open.
            session.section();
            session.read();
            session.tell();
            session.seek();
            session.close();
        }
        sink.flush();
    }
    mark.CheckUnchanged();
    if (storage.childrenOpen() != 0) Fail("a child stream was left open");
    if (storage.misuses() != 0) Fail("a stream handle was misused");
    return trace;
}


// Whether the options the workbook calls come with (115, the objects' 118,
// the sub-formats' 117) make the routine; the salvage's OutCellLeftOut comes
// without them.
bool MadeByWorkbookCalls(uint16_t number) {
    return number >= kExtensionRoutineFirst && number != kOutCellLeftOut;
}

// The trace without the lines of workbook extension calls.
std::string WithoutExtensionCalls(const std::string& trace) {
    std::string rest;
    for (size_t at = 0; at < trace.size();) {
        size_t end = trace.find('\n', at);
        end = end == std::string::npos ? trace.size() : end + 1;
        const std::string_view line(trace.data() + at, end - at);
        const std::string_view routine = line.substr(0, line.find_first_of(" \n"));
        bool extension = false;
        for (const host::HostOutputRoutine& r : host::hostOutputRoutines())
            extension |= MadeByWorkbookCalls(r.number) && routine == r.name;
        if (!extension) rest.append(line);
        at = end;
    }
    return rest;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Filter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Case c = Unframe(data, size);
    static std::string trace, reference;
    RunCase(c, trace);
    // How the host delivers the bytes, and the reader's window, change how
    // often the host is called, never what the filter reports.
    if (c.host.windowKiB != 0 || c.host.readChunk != 0 || (c.host.wide & 3) != 0) {
        c.host.windowKiB = 0;
        c.host.readChunk = 0;
        c.host.wide &= ~3;
        if (RunCase(c, reference) != trace) Fail("the trace depends on the window or on how the host reads");
    }
    // The workbook calls only add lines: every other call stays as it was.
    if ((c.host.wide & 8) != 0) {
        c.host.wide &= ~8;
        if (RunCase(c, reference) != WithoutExtensionCalls(trace)) Fail("the workbook calls changed another call");
    }
    return 0;
}

extern "C" const char* __asan_default_options() { return SDC_FUZZ_ASAN_OPTIONS; }
