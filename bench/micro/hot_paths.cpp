// Microbenchmarks of the reader's hot paths and of the two per-cell emitters,
// over in-memory streams so that only the filter's own work is measured.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "calc/cell_emitters.h"
#include "calc/output_calls.h"
#include "host/services/host_control.h"
#include "host/sinks/output_routines.h"
#include "host/streams/memory_storage.h"
#include "storage/buffered_reader.h"
#include "storage/cursor.h"

namespace sdc {
namespace {

// One reader over one in-memory stream, with a window of windowKiB.
struct Fixture {
    // Owns the stream that reader reads. Members are destroyed after the destructor body has run,
    // so the stream's handle is closed while its storage still exists.
    std::unique_ptr<host::MemoryStorage> storage;
    BufferedReader* reader = nullptr;

    // The window option is set before ReaderCreate and all options are cleared after it, so the
    // size holds for this reader and does not leak into the next fixture. Any option a benchmark
    // had set beforehand is cleared with it.
    Fixture(std::vector<uint8_t> bytes, uint32_t windowKiB) {
        host::setOption(kOptionReaderBufferKiB, windowKiB);
        storage = std::make_unique<host::MemoryStorage>(host::StreamMap{{"s", std::move(bytes)}});
        ChildStreamSpec spec{};
        spec.parent = storage->handle();
        std::strcpy(spec.name, "s");
        StreamHandle child = nullptr;
        spec.parent->openChild(&child, kOpenChildRequest, &spec, kOpenChildFlag);
        reader = ReaderCreate(child);
        host::clearAllOptions();
    }
    // ReaderDestroy gives back the stream handle it was reading from; closing it is left to the
    // fixture that opened it.
    ~Fixture() {
        StreamHandle h = ReaderDestroy(reader);
        h->close(h);
    }
    // Calls on the stream since the fixture was made, the first window load included.
    uint64_t hostCalls() const { return storage->callsOn("s").total(); }
};

// A repeating pattern: 3, 10, 17 and so on, wrapping past 255 (index 36 gives 255, index 37 gives
// 6). Since 7 is odd, each run of 256 bytes holds every byte value once.
std::vector<uint8_t> Bytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

// Divides evenly by every step used below, so no round is cut short: 16384 single bytes, 8192
// two-byte reads, 4096 four-byte reads or 1024 skips of 16.
constexpr uint32_t kSpan = 16 * 1024;  // bytes read per round, all inside a 64 KiB window

void Rewind(BufferedReader* r) { ReaderSeek(r, 0, kSeekFromStart); }

// The default for Over: hands the reader through unchanged, so that one loop body serves both the
// reader and a cursor.
BufferedReader* Directly(BufferedReader* r) { return r; }

// Reads of one width, back to back inside a loaded window: on the reader
// itself, or through a cursor over it (Over makes what Read reads from).
template <auto Read, uint32_t Width, auto Over = &Directly>
void ReadValues(benchmark::State& state) {
    Fixture f(Bytes(64 * 1024), 64);
    ReadByte(f.reader);  // loads the window
    // Made once before the timed loop, so building a cursor is not part of the measured time.
    auto source = Over(f.reader);
    for (auto _ : state) {
        Rewind(f.reader);
        uint32_t sum = 0;
        // Unsigned, so that the sum may wrap without undefined behaviour; the cast brings the
        // different return types of the readers together.
        for (uint32_t i = 0; i < kSpan / Width; ++i) sum += uint32_t(Read(source));
        benchmark::DoNotOptimize(sum);
    }
    // Evaluated from the left, so the multiplication comes before the division: 10 iterations at
    // width 4 give 163840 / 4 = 40960 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpan / Width);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSpan);
}

// The number given must be the width the function really reads. It sets both the loop count and
// the item count: 1 given for a four-byte read would run through 64 KiB instead of 16.
void BM_ReadByte(benchmark::State& state) { ReadValues<ReadByte, 1>(state); }
void BM_ReadU16(benchmark::State& state) { ReadValues<ReadU16, 2>(state); }
void BM_ReadU32(benchmark::State& state) { ReadValues<ReadU32, 4>(state); }
BENCHMARK(BM_ReadByte);
BENCHMARK(BM_ReadU16);
BENCHMARK(BM_ReadU32);

// The same widths again with StreamCursor as Over, so the difference from the three above is the
// cost of going through a cursor.
void BM_CursorRead8(benchmark::State& state) { ReadValues<Read8, 1, &StreamCursor>(state); }
void BM_CursorRead16(benchmark::State& state) { ReadValues<Read16, 2, &StreamCursor>(state); }
void BM_CursorRead32(benchmark::State& state) { ReadValues<Read32, 4, &StreamCursor>(state); }
BENCHMARK(BM_CursorRead8);
BENCHMARK(BM_CursorRead16);
BENCHMARK(BM_CursorRead32);

// A look at the next tag, then a two-byte step: what a record walk does.
void BM_PeekU16(benchmark::State& state) {
    Fixture f(Bytes(64 * 1024), 64);
    ReadByte(f.reader);
    for (auto _ : state) {
        Rewind(f.reader);
        int32_t sum = 0;
        for (uint32_t i = 0; i < kSpan / 2; ++i) {
            // The peek leaves the position alone, so the read after it takes the same two bytes
            // and moves on. The sum cannot overflow: 8192 values of at most 65535 come to
            // 536,862,720.
            sum += PeekU16(f.reader);
            ReadU16(f.reader);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpan / 2);
    // A plain total, neither a rate nor divided by the iterations. If it stays the same however
    // many iterations run, the loop never left the window.
    state.counters["host_calls"] = double(f.hostCalls());
}
BENCHMARK(BM_PeekU16);

// A value from a table elsewhere in the window, as the block length and
// formula length tables are read.
void BM_ReadU32At(benchmark::State& state) {
    Fixture f(Bytes(64 * 1024), 64);
    ReadByte(f.reader);
    for (auto _ : state) {
        Rewind(f.reader);
        // Set afresh each round, since the offset is passed by address. Should the call step it by
        // the four bytes it reads, 4096 lookups would run from 32 KiB to 48 KiB, still inside the
        // window.
        uint32_t table = 32 * 1024, sum = 0;
        for (uint32_t i = 0; i < kSpan / 4; ++i) {
            sum += ReadU32At(f.reader, &table);
            // Moves the reader's own position between lookups, so each lookup starts from a
            // different place in the first 16 KiB.
            ReadU32(f.reader);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpan / 4);
    state.counters["host_calls"] = double(f.hostCalls());
}
BENCHMARK(BM_ReadU32At);

// Short forward skips inside the window (whence 1), as a walk passes over
// a record's content.
void BM_SeekInsideWindow(benchmark::State& state) {
    Fixture f(Bytes(64 * 1024), 64);
    ReadByte(f.reader);
    for (auto _ : state) {
        Rewind(f.reader);
        int32_t sum = 0;
        for (uint32_t i = 0; i < kSpan / 16; ++i) {
            // 15 bytes skipped and one read make a step of 16, so 1024 steps cover the 16 KiB
            // span.
            sum += ReaderSkip(f.reader, 15);
            sum += ReadByte(f.reader);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpan / 16);
    state.counters["host_calls"] = double(f.hostCalls());
}
BENCHMARK(BM_SeekInsideWindow);

// Jumps between two places further apart than the window: each one empties
// the window, calls the host and refills on the next read.
void BM_SeekOutsideWindow(benchmark::State& state) {
    const uint32_t window = uint32_t(state.range(0));
    Fixture f(Bytes(1 << 20), window);
    // The middle of the 1 MiB stream, 524288 bytes from the start, which is out of reach of even
    // the 64 KiB window.
    uint32_t far = 1u << 19;
    for (auto _ : state) {
        ReaderSeek(f.reader, 0, kSeekFromStart);
        int32_t a = ReadByte(f.reader);
        ReaderSeek(f.reader, int32_t(far), kSeekFromStart);
        int32_t b = ReadByte(f.reader);
        benchmark::DoNotOptimize(a + b);
    }
    // Two items an iteration, one for each seek with its read.
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
    state.SetLabel(std::to_string(window) + " KiB window");
}
BENCHMARK(BM_SeekOutsideWindow)->Arg(2)->Arg(64);

// Reading a whole stream front to back: the fast path plus one fill per window.
void BM_ReadStream(benchmark::State& state) {
    const uint32_t window = uint32_t(state.range(0));
    // 4 MiB is larger than the largest window tried, so every size has to refill: 2048 windows'
    // worth at 2 KiB, 16 at 256 KiB.
    constexpr uint32_t kStream = 4u << 20;
    Fixture f(Bytes(kStream), window);
    for (auto _ : state) {
        ReaderSeek(f.reader, 0, kSeekFromStart);
        int32_t sum = 0;
        // Stays within 32 bits: 4,194,304 bytes of at most 255 sum to 1,069,547,520.
        for (uint32_t i = 0; i < kStream; ++i) sum += ReadByte(f.reader);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kStream);
    state.SetLabel(std::to_string(window) + " KiB window");
}
BENCHMARK(BM_ReadStream)->Arg(2)->Arg(16)->Arg(64)->Arg(256);

// ---- emitters -------------------------------------------------------------

uint64_t gCalls = 0;
// These stand in for the output routines. The last two parameters are the session's user words,
// unused here; the 0 returned tells the emitter not to stop.
int32_t CountChar(int32_t, uint64_t, uint64_t) { return ++gCalls, 0; }
int32_t CountSpecial(int32_t, uint64_t, uint64_t) { return ++gCalls, 0; }
int32_t CountBreak(int32_t, int32_t, uint64_t, uint64_t) { return ++gCalls, 0; }
int32_t CountTextCell(int32_t, int32_t, int32_t, uint64_t, uint64_t) { return ++gCalls, 0; }
int32_t CountDataCell(int32_t, int32_t, int32_t, uint64_t, uint64_t) { return ++gCalls, 0; }
int32_t CountDataValue(int32_t, int32_t, const void*, uint64_t, uint64_t) { return ++gCalls, 0; }

template <class Fn>
void Set(calc::Session& in, uint16_t number, Fn fn) {
    // The cast drops the signature, so the compiler cannot check it: fn must have exactly the
    // parameters the emitters use when calling that routine number.
    in.routines.entries[RoutineSlot(number)] = reinterpret_cast<OutputRoutine>(fn);
}

// An instance whose output routines only count (no host in between).
std::unique_ptr<calc::Session> CountingInstance() {
    auto in = std::make_unique<calc::Session>();
    // Clears the whole session, user words included. Routine entries other than the six set below
    // stay zero, so an emitter that starts calling another routine needs a counter for it here.
    std::memset(in.get(), 0, sizeof(calc::Session));
    Set(*in, kOutChar, &CountChar);
    Set(*in, kOutSpecialChar, &CountSpecial);
    Set(*in, kOutBreak, &CountBreak);
    Set(*in, kOutTextCell, &CountTextCell);
    Set(*in, kOutDataCell, &CountDataCell);
    Set(*in, kOutDataValue, &CountDataValue);
    return in;
}

// A sink that only counts, behind the host's own C output routines.
class CountingSink final : public host::OutputSink {
public:
    // Counts the same six kinds of call as CountingInstance does, so that calls_per_cell can be
    // compared between the two setups.
    uint64_t calls = 0;
    int32_t outChar(int32_t) override { return ++calls, 0; }
    int32_t outSpecialChar(int32_t) override { return ++calls, 0; }
    int32_t outBreak(int32_t, int32_t) override { return ++calls, 0; }
    int32_t outColumnListBegin() override { return 0; }
    int32_t outColumnListEnd() override { return 0; }
    int32_t outSectionType(int32_t, int32_t, int32_t) override { return 0; }
    int32_t outSectionName(const char*) override { return 0; }
    int32_t outTableInfo(const uint32_t*) override { return 0; }
    int32_t outTagBegin(uint32_t, int32_t, const int32_t*) override { return 0; }
    int32_t outTagEnd(uint32_t, int32_t) override { return 0; }
    int32_t outColumnLabel(const uint16_t*, int32_t, int32_t, uint32_t*) override { return 0; }
    int32_t outColumnSetting(int32_t, uint32_t, int32_t) override { return 0; }
    int32_t outSkipCells(int32_t, int32_t, int32_t, int32_t) override { return 0; }
    int32_t outTextCell(int32_t, int32_t, int32_t) override { return ++calls, 0; }
    int32_t outDataCell(int32_t, int32_t, int32_t) override { return ++calls, 0; }
    int32_t outDataValue(int32_t, int32_t, const void*) override { return ++calls, 0; }
    int32_t outSetAttribute(int32_t, int32_t, int32_t, int32_t) override { return 0; }
    void entryResult(host::EntryPoint, int32_t) override {}
};

// Overwrites the counting entries with the host's routines. The two user words are what leads
// those routines to target, so target and its sink must outlive every emitter call.
void UseHostRoutines(calc::Session& in, host::RoutineTarget& target) {
    for (const host::HostOutputRoutine& r : host::hostOutputRoutines()) in.routines.entries[RoutineSlot(r.number)] = r.routine;
    in.user1 = host::userWord1For(target);
    in.user2 = host::userWord2For(target);
}

// Small enough for one 64 KiB window: the numbers take 8192 bytes and the texts at most 11 bytes
// each, 11264 in all.
constexpr uint32_t kCellsPerRound = 1024;

std::vector<uint8_t> Numbers(uint32_t count) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i) {
        double v = i * 1000.0 + 0.25;
        uint8_t raw[8];
        std::memcpy(raw, &v, 8);
        bytes.insert(bytes.end(), raw, raw + 8);
    }
    return bytes;
}

// Counted texts like "r12345c17": a 16-bit length, then the bytes.
std::vector<uint8_t> Texts(uint32_t count) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i) {
        char text[32];
        // Cell 0 gives "r10000c0", 8 bytes, and cell 25 gives "r10025c25", 9 bytes. The length
        // therefore fits the low byte pushed first, and the high byte is 0.
        int n = std::snprintf(text, sizeof text, "r%uc%u", 10000 + i, i % 26);
        bytes.push_back(uint8_t(n));
        bytes.push_back(0);
        bytes.insert(bytes.end(), text, text + n);
    }
    return bytes;
}

// calls is a reference because it is read after the loop has raised it; it must be zero on entry
// or the average comes out too high.
void RunNumbers(benchmark::State& state, calc::Session& in, uint64_t& calls) {
    Fixture f(Numbers(kCellsPerRound), 64);
    ReadByte(f.reader);
    for (auto _ : state) {
        Rewind(f.reader);
        int32_t stop = 0;
        Cursor c = StreamCursor(f.reader);
        // The answers are gathered but not acted on, so every round emits all its cells and does
        // equal work.
        for (uint32_t i = 0; i < kCellsPerRound; ++i) stop |= calc::EmitNumberCell(&in, c, 0);
        benchmark::DoNotOptimize(stop);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCellsPerRound);
    state.counters["calls_per_cell"] = double(calls) / double(state.iterations() * kCellsPerRound);
}

void RunTexts(benchmark::State& state, calc::Session& in, uint64_t& calls) {
    Fixture f(Texts(kCellsPerRound), 64);
    ReadByte(f.reader);
    for (auto _ : state) {
        Rewind(f.reader);
        // Starts again at zero with each rewind and is shared by all the texts of that round.
        uint16_t counter = 0;
        int32_t stop = 0;
        Cursor c = StreamCursor(f.reader);
        for (uint32_t i = 0; i < kCellsPerRound; ++i) stop |= calc::EmitTextCell(&in, c, &counter);
        benchmark::DoNotOptimize(stop);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCellsPerRound);
    state.counters["calls_per_cell"] = double(calls) / double(state.iterations() * kCellsPerRound);
}

void BM_EmitNumberCell(benchmark::State& state) {
    auto in = CountingInstance();
    // The library may run this function several times while it settles the iteration count, and
    // gCalls outlives each run. The host variants need no reset, as their sink is local.
    gCalls = 0;
    RunNumbers(state, *in, gCalls);
}
BENCHMARK(BM_EmitNumberCell);

void BM_EmitTextCell(benchmark::State& state) {
    auto in = CountingInstance();
    gCalls = 0;
    RunTexts(state, *in, gCalls);
}
BENCHMARK(BM_EmitTextCell);

// The same through the host's C routines and a virtual sink, as sdcconv runs them.
void BM_EmitNumberCell_HostRoutines(benchmark::State& state) {
    auto in = CountingInstance();
    CountingSink sink;
    // Built in the order of dependence: the target refers to the sink, and the session's user
    // words to the target.
    host::RoutineTarget target(sink);
    UseHostRoutines(*in, target);
    RunNumbers(state, *in, sink.calls);
}
BENCHMARK(BM_EmitNumberCell_HostRoutines);

void BM_EmitTextCell_HostRoutines(benchmark::State& state) {
    auto in = CountingInstance();
    CountingSink sink;
    host::RoutineTarget target(sink);
    UseHostRoutines(*in, target);
    RunTexts(state, *in, sink.calls);
}
BENCHMARK(BM_EmitTextCell_HostRoutines);

}  // namespace
}  // namespace sdc

// Outside the namespaces because it defines main. A program can have one main, so another file
// linked in just registers its benchmarks, as formula_text.cpp does.
BENCHMARK_MAIN();
