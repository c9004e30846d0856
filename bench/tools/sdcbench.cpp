// sdcbench: the two in-house rows of the benchmark table, one process each.
//   sdcbench floor FILE [--block KIB]   reads the StarCalcDocument stream through
//                                       the host's own handle, nothing else
//   sdcbench pass FILE [--window KIB]   the filter's full pass (open, every
//                                       section, every read) into C routines
//                                       that only count calls; --text-calls 1
//                                       asks for texts in runs (option 119), as
//                                       sdcconv does
//   sdcbench driver FILE [--window KIB] the same through the host's driver,
//                                       output routines and a counting sink
//   sdcbench calls FILE [--window KIB]  the pass's output calls alone, replayed
//                                       into the counting routines and timed
// Each prints one line of key=value pairs; seconds is the time of the work
// itself, without process start and library loading.
#include "counting_handles.h"

#include "host/driver/document_file.h"
#include "host/driver/driver.h"
#include "host/driver/filter_library.h"
#include "host/services/host_control.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

using namespace sdc;
using Clock = std::chrono::steady_clock;

// Clock is the steady clock, so a change of the system time during a run cannot distort the
// result.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts every call; answers a sheet's end with a stop, as the converters do,
// so that each sheet comes back to the driver.
class CountingSink final : public host::OutputSink {
public:
    // calls takes in every output call, whatever its kind; the others single out parts of it. A
    // run of text is one call and one in texts, its length going to textBytes.
    uint64_t calls = 0, cells = 0, chars = 0, texts = 0, textBytes = 0;

    int32_t outChar(int32_t) override { return ++calls, ++chars, 0; }
    int32_t outText(const char*, uint32_t count) override { return ++calls, ++texts, textBytes += count, 0; }
    int32_t outSpecialChar(int32_t) override { return ++calls, 0; }
    // Kind 4 marks a cell and kind 3 a sheet's end; 1 is the stop answer. cBreak below must use
    // the same kinds, or the pass and driver rows would not count alike.
    int32_t outBreak(int32_t kind, int32_t) override {
        ++calls;
        if (kind == 4) ++cells;
        return kind == 3 ? 1 : 0;
    }
    int32_t outColumnListBegin() override { return ++calls, 0; }
    int32_t outColumnListEnd() override { return ++calls, 0; }
    int32_t outSectionType(int32_t, int32_t, int32_t) override { return ++calls, 0; }
    int32_t outSectionName(const char*) override { return ++calls, 0; }
    int32_t outTableInfo(const uint32_t*) override { return ++calls, 0; }
    int32_t outTagBegin(uint32_t, int32_t, const int32_t*) override { return ++calls, 0; }
    int32_t outTagEnd(uint32_t, int32_t) override { return ++calls, 0; }
    // The caller gets a word back through the pointer. It is the number of calls made before this
    // one, so it grows from label to label.
    int32_t outColumnLabel(const uint16_t*, int32_t, int32_t, uint32_t* word) override {
        *word = uint32_t(calls);
        return ++calls, 0;
    }
    int32_t outColumnSetting(int32_t, uint32_t, int32_t) override { return ++calls, 0; }
    int32_t outSkipCells(int32_t, int32_t, int32_t, int32_t) override { return ++calls, 0; }
    int32_t outTextCell(int32_t, int32_t, int32_t) override { return ++calls, 0; }
    int32_t outDataCell(int32_t, int32_t, int32_t) override { return ++calls, 0; }
    int32_t outDataValue(int32_t, int32_t, const void*) override { return ++calls, 0; }
    int32_t outSetAttribute(int32_t, int32_t, int32_t, int32_t) override { return ++calls, 0; }
    // Left out of the counts: it tells how an entry point of the filter returned and is not
    // output, and the direct pass has nothing to match it.
    void entryResult(host::EntryPoint, int32_t) override {}
};

// ---- the direct pass: counting routines registered with the instance ------

struct Counts {
    // The numbers add up over the whole document, while the three flags are messages from the
    // routines to directPass, which clears them before a filter call and looks at them after it.
    uint64_t calls = 0, cells = 0, chars = 0, texts = 0, textBytes = 0;
    bool documentEnd = false, sheetEnd = false, sectionType = false;
};
// Global because the routines make no use of their user words and so have no other way to reach
// it. It starts at zero and directPass runs once a process, so nothing resets it.
Counts gCounts;

int32_t cChar(int32_t, uint64_t, uint64_t) { return ++gCounts.calls, ++gCounts.chars, 0; }
// values[0] is the byte count of the run, added up as CountingSink does with count.
int32_t cText(const uint32_t* values, int32_t, const char*, uint64_t, uint64_t) {
    return ++gCounts.calls, ++gCounts.texts, gCounts.textBytes += values[0], 0;
}
int32_t cSpecialChar(int32_t, uint64_t, uint64_t) { return ++gCounts.calls, 0; }
// Kind 2 is the document's end and does not ask for a stop; kind 3, a sheet's end, does, which
// brings control back to the read loop in directPass.
int32_t cBreak(int32_t kind, int32_t, uint64_t, uint64_t) {
    ++gCounts.calls;
    if (kind == 4) ++gCounts.cells;
    if (kind == 2) gCounts.documentEnd = true;
    if (kind == 3) gCounts.sheetEnd = true;
    return kind == 3 ? 1 : 0;
}
int32_t cNoArgs(uint64_t, uint64_t) { return ++gCounts.calls, 0; }
// The flag shows that a section was really announced, which is how directPass tells a last section
// from a bare end of the document.
int32_t cSectionType(int32_t, int32_t, int32_t, uint64_t, uint64_t) {
    gCounts.sectionType = true;
    return ++gCounts.calls, 0;
}
// Serves both the section name and the table info, whose routines take one pointer and the user
// words; the pointer is not followed.
int32_t cPointer(const void*, uint64_t, uint64_t) { return ++gCounts.calls, 0; }
int32_t cTagBegin(uint32_t, int32_t, const int32_t*, uint64_t, uint64_t) { return ++gCounts.calls, 0; }
int32_t cTagEnd(uint32_t, int32_t, uint64_t, uint64_t) { return ++gCounts.calls, 0; }
int32_t cColumnLabel(const uint16_t*, int32_t, int32_t, uint32_t* word, uint64_t, uint64_t) {
    *word = uint32_t(gCounts.calls);
    return ++gCounts.calls, 0;
}
// Shared by text cells and data cells, as cFourInts is by skipped cells and attributes: their
// parameter lists are the same.
int32_t cThreeInts(int32_t, int32_t, int32_t, uint64_t, uint64_t) { return ++gCounts.calls, 0; }
int32_t cColumnSetting(int32_t, uint32_t, int32_t, uint64_t, uint64_t) { return ++gCounts.calls, 0; }
int32_t cFourInts(int32_t, int32_t, int32_t, int32_t, uint64_t, uint64_t) { return ++gCounts.calls, 0; }
int32_t cDataValue(int32_t, int32_t, const void*, uint64_t, uint64_t) { return ++gCounts.calls, 0; }

template <class Fn>
OutputRoutine erased(Fn fn) {
    // After this cast nothing checks a routine's parameters, so each pairing of number and routine
    // in directPass has to be right by hand.
    return reinterpret_cast<OutputRoutine>(fn);
}

// One line that measure.py reads: what a pass emitted and what it cost the host.
void report(uint64_t cells, uint64_t calls, uint64_t chars, uint64_t texts, uint64_t textBytes, uint32_t sections,
            uint64_t reads, const bench::HostCallCounts& h, double seconds) {
    // host_calls also includes the calls counted as other, so it can be larger than reads, seeks,
    // tells and queries together.
    std::printf("cells=%" PRIu64 " calls=%" PRIu64 " chars=%" PRIu64 " texts=%" PRIu64 " text_bytes=%" PRIu64
                " sections=%u reads=%" PRIu64 " host_calls=%" PRIu64 " host_reads=%" PRIu64 " host_seeks=%" PRIu64
                " host_tells=%" PRIu64 " host_queries=%" PRIu64 " host_bytes=%" PRIu64 " seconds=%.6f\n",
                cells, calls, chars, texts, textBytes, sections, reads, h.total(), h.reads, h.seeks, h.tells,
                h.queries, h.bytesRead, seconds);
}

// The least a pass can cost: as many calls of the counting routines as it
// made, through a table entry loaded before each call as the filter does,
// with nothing read or decoded. What the filter adds is the rest.
double callsAlone(uint64_t calls, uint64_t chars) {
    OutputRoutine table[2] = {erased(cChar), erased(cSpecialChar)};
    // The pointer itself is volatile, so it is loaded again for each call and the compiler can
    // neither settle the target in advance nor inline the routine.
    OutputRoutine* volatile entries = table;
    // The routines count into gCounts as usual, so the pass's own numbers are put aside here and
    // restored after the replay.
    const Counts saved = gCounts;
    const auto start = Clock::now();
    for (uint64_t i = 0; i < calls; ++i) {
        // The comparison serves as the index. With 10 calls and 6 chars, calls 0 to 5 go to cChar,
        // which raises two counters, and 6 to 9 to cSpecialChar, which raises one. Both have the
        // same parameters, so one cast fits both.
        auto routine = reinterpret_cast<OutCharFn>(entries[i >= chars]);
        routine(int32_t(i), 1, 2);
    }
    const double seconds = secondsSince(start);
    gCounts = saved;
    return seconds;
}

int directPass(const std::string& path, uint32_t windowKiB, const std::string& filterPath, bool callsOnly) {
    // Loaded before the clock starts, so that library loading stays out of the seconds reported.
    host::FilterLibrary filter(filterPath.empty() ? host::defaultFilterPath() : filterPath);
    // Zero means that no window was asked for: the option is left unset. It has to be set before
    // streamOpen for the whole pass to run under it.
    if (windowKiB != 0) host::setOption(kOptionReaderBufferKiB, windowKiB);
    const auto start = Clock::now();
    host::DocumentFile document(path);
    // The filter is given this wrapper's handle, which is how its host calls come to be counted.
    // The wrapper forwards to document, so it is declared after it and destroyed before it.
    bench::CountingDocument counted(document.handle());
    const host::FilterExports& x = filter.exports();
    FilterInstance* in = x.allocProc();
    if (in == nullptr) return 1;
    uintptr_t local = 0;
    x.localUp(0, &local, in);
    const std::pair<uint16_t, OutputRoutine> routines[] = {
        {kOutChar, erased(cChar)},           {kOutSpecialChar, erased(cSpecialChar)},
        {kOutBreak, erased(cBreak)},         {kOutColumnListBegin, erased(cNoArgs)},
        {kOutColumnListEnd, erased(cNoArgs)}, {kOutSectionType, erased(cSectionType)},
        {kOutSectionName, erased(cPointer)}, {kOutTableInfo, erased(cPointer)},
        {kOutTagBegin, erased(cTagBegin)},   {kOutTagEnd, erased(cTagEnd)},
        {kOutColumnLabel, erased(cColumnLabel)}, {kOutColumnSetting, erased(cColumnSetting)},
        {kOutSkipCells, erased(cFourInts)},  {kOutTextCell, erased(cThreeInts)},
        {kOutDataCell, erased(cThreeInts)},  {kOutDataValue, erased(cDataValue)},
        {kOutSetAttribute, erased(cFourInts)}, {kOutText, erased(cText)},
    };
    // Routines and user words are in place before streamOpen, so no later filter call can meet an
    // entry still to be filled.
    for (const auto& [number, routine] : routines) x.setSoRtn(number, routine, in);
    // The routines ignore these two words; callsAlone passes the same 1 and 2.
    x.setUser(1, 2, in);

    StreamHandle file = counted.handle();
    FileInfo info{};
    uint32_t sections = 0;
    uint64_t reads = 0;
    // A failed open skips the loop but still goes through streamClose and freeProc before the
    // failure is reported.
    bool ok = x.streamOpen(file, 0, 0, &info, in) == kFilterOk;
    while (ok) {
        // Cleared before streamSection so that they speak of this section alone.
        gCounts.documentEnd = gCounts.sectionType = false;
        if (x.streamSection(file, in) != kFilterOk) {
            ok = false;
            break;
        }
        // An end with no section announced means that nothing is left to read. If both flags are
        // set, the section still has to be read.
        if (gCounts.documentEnd && !gCounts.sectionType) break;
        ++sections;
        gCounts.sheetEnd = false;
        uint64_t before;
        do {
            // Kept from before each read to measure its progress: 500 calls before and 500 after
            // means the read emitted nothing, which ends the loop even without an end flag.
            before = gCounts.calls;
            x.streamRead(file, in);
            ++reads;
        } while (!gCounts.sheetEnd && !gCounts.documentEnd && gCounts.calls != before);
        // before holds the count ahead of the last read. A read that reports an end also raises
        // calls, since cBreak counts the call, so equality here means an empty read.
        if (gCounts.calls == before) ok = false;  // no progress: a damaged document
    }
    x.streamClose(file, in);
    x.freeProc(in);
    // Taken after the filter has closed and freed everything, but before any printing or the
    // replay, so neither adds to it.
    const double seconds = secondsSince(start);
    if (!ok) {
        std::fprintf(stderr, "sdcbench: %s: the filter did not finish the document\n", path.c_str());
        return 1;
    }
    const bench::HostCallCounts& h = counted.counts();
    if (callsOnly) {
        // The replay runs while the arguments are being evaluated, in no fixed order; the numbers
        // still come out right because callsAlone restores gCounts. Text runs are added to the
        // chars because cText, too, does more than raise calls.
        std::printf("calls=%" PRIu64 " chars=%" PRIu64 " texts=%" PRIu64 " calls_alone_seconds=%.6f\n", gCounts.calls,
                    gCounts.chars, gCounts.texts, callsAlone(gCounts.calls, gCounts.chars + gCounts.texts));
        return 0;
    }
    report(gCounts.cells, gCounts.calls, gCounts.chars, gCounts.texts, gCounts.textBytes, sections, reads, h, seconds);
    return 0;
}

// Loads no filter and wraps no handle: what remains is the cost of getting the bytes out of the
// file, the lower bound for the other modes.
int floor(const std::string& path, uint32_t blockKiB) {
    const auto start = Clock::now();
    host::DocumentFile document(path);
    StreamHandle file = document.handle();
    ChildStreamSpec spec{};
    spec.parent = file;
    std::strcpy(spec.name, "StarCalcDocument");
    StreamHandle child = nullptr;
    if (file->openChild(&child, kOpenChildRequest, &spec, kOpenChildFlag) != 0) {
        std::fprintf(stderr, "sdcbench: %s: no StarCalcDocument stream\n", path.c_str());
        return 1;
    }
    // Widened before the multiplication, so that a large block size does not wrap in 32 bits.
    std::vector<uint8_t> block(size_t(blockKiB) * 1024);
    uint64_t bytes = 0, reads = 0, sum = 0;
    for (;;) {
        uint32_t got = 0;
        // Counts the closing read that brings nothing as well: 100 KiB in full blocks of 64 KiB is
        // 65536, 36864 and 0 bytes, so three reads.
        ++reads;
        if (child->read(child, block.data(), uint32_t(block.size()), &got) != 0 || got == 0) break;
        bytes += got;
        // The sum is printed at the end, which keeps the compiler from dropping this loop.
        for (uint32_t i = 0; i < got; ++i) sum += block[i];  // every byte is touched once
    }
    child->close(child);
    std::printf("bytes=%" PRIu64 " reads=%" PRIu64 " sum=%" PRIu64 " seconds=%.6f\n", bytes, reads, sum,
                secondsSince(start));
    return 0;
}

// Timed between the same points as directPass, with the library loaded beforehand, so the
// difference between the two is the cost of the driver, the host's routines and the virtual sink.
int driverPass(const std::string& path, uint32_t windowKiB, const std::string& filterPath) {
    host::FilterLibrary filter(filterPath.empty() ? host::defaultFilterPath() : filterPath);
    if (windowKiB != 0) host::setOption(kOptionReaderBufferKiB, windowKiB);
    const auto start = Clock::now();
    host::DocumentFile document(path);
    bench::CountingDocument counted(document.handle());
    CountingSink sink;
    const host::DriveResult result = host::runDocument(filter, counted.handle(), sink);
    const double seconds = secondsSince(start);
    if (!result.endedNormally()) {
        std::fprintf(stderr, "sdcbench: %s: the filter did not finish the document\n", path.c_str());
        return 1;
    }
    const bench::HostCallCounts& h = counted.counts();
    // Sections and reads come from the driver's result, the rest from the sink, in the same line
    // format as the direct pass.
    report(sink.cells, sink.calls, sink.chars, sink.texts, sink.textBytes, result.sections, result.readCalls, h,
           seconds);
    return 0;
}

int usage() {
    std::fputs("usage: sdcbench floor FILE [--block KIB]\n"
               "       sdcbench pass|driver|calls FILE [--window KIB] [--filter LIB] [--text-calls 0|1]\n",
               stderr);
    // 2 stands for a wrong command line, 1 for a run that failed.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1], path = argv[2];
    uint32_t block = 64, window = 0;
    std::string filterPath;
    // Options come in pairs of name and value from the fourth argument on. They are accepted
    // whatever the mode, and a mode takes no notice of a value it does not use.
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--block") block = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
        else if (option == "--window") window = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
        else if (option == "--filter") filterPath = argv[i + 1];
        else if (option == "--text-calls") host::setOption(kOptionTextCalls, uint32_t(std::strtoul(argv[i + 1], nullptr, 10)));
        else return usage();
    }
    try {
        // A block of 0, which is also what strtoul gives for text that is no number, falls back to
        // 64 KiB: an empty buffer could take in nothing.
        if (mode == "floor") return floor(path, block == 0 ? 64 : block);
        if (mode == "pass") return directPass(path, window, filterPath, false);
        if (mode == "calls") return directPass(path, window, filterPath, true);
        if (mode == "driver") return driverPass(path, window, filterPath);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "sdcbench: %s\n", failure.what());
        return 1;
    }
    // Reached when the mode matched none of the four.
    return usage();
}
