/*
 * Loads the filter once, answers its OutBreak calls as the fuzz case asks, and aborts when a check
 * fails. A target takes a HostMemoryMark before a run and compares it after the session and sink
 * are gone.
 */
#include "fuzz/fuzz_support.h"

#include <cstdlib>

#include "host/sinks/output_routines.h"
#include "host/services/host_control.h"

namespace sdc::fuzz {

const host::FilterLibrary& Filter() {
    static host::FilterLibrary filter(SDC_FILTER_PATH);
    return filter;
}

void Fail(const char* what) {
    std::fprintf(stderr, "sdcfuzz: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

int32_t AnsweringSink::outBreak(int32_t kind, int32_t zero) {
    ++calls;
    if (calls > kMostOutputCalls) Fail("runaway output");
    trace_.outBreak(kind, zero);
    // Cells are counted only when stops are asked for, which also keeps the modulo from dividing
    // by zero; with 2, cells 2, 4 and 6 answer 1.
    if (kind == 4) return stopEveryCell_ != 0 && ++cells_ % stopEveryCell_ == 0 ? 1 : 0;
    if (kind == 3) return stopAtSheetEnd_ ? 1 : 0;
    return 0;
}

HostMemoryMark HostMemoryMark::Now() {
    return {host::liveBlocks(), host::lockedBlocks(), host::misuseCount()};
}

void HostMemoryMark::CheckUnchanged() const {
    HostMemoryMark now = Now();
    if (now.live != live) Fail("a host memory block was not freed");
    if (now.locked != locked) Fail("a host memory block was left locked");
    if (now.misuses != misuses) Fail("host memory blocks were misused");
    if (host::userWordMismatches() != 0) Fail("an output call came back with other user words");
}

}  // namespace sdc::fuzz

