/*
 * Keeps the count of mismatched user words, derives those words from a target's address, and
 * supplies the default routine table, which works for any sink because its calls stay virtual.
 */
#include "host/sinks/output_routines.h"

#include <atomic>

namespace sdc::host {

namespace {

// Shared by all targets and never reset.
std::atomic<uint64_t> mismatches{0};

} // namespace

void routines::noteMismatch() {
    mismatches.fetch_add(1, std::memory_order_relaxed);
}

std::span<const HostOutputRoutine> hostOutputRoutines() {
    return outputRoutinesFor<OutputSink>();
}

std::span<const HostOutputRoutine> OutputSink::outputRoutines() const {
    return hostOutputRoutines();
}

const char* extensionRoutineName(uint16_t number) {
    // A number below kExtensionRoutineFirst gives null even when the table has it.
    for (const HostOutputRoutine& r : hostOutputRoutines())
        if (r.number == number) return number >= kExtensionRoutineFirst ? r.name : nullptr;
    return nullptr;
}

uint64_t userWord1For(RoutineTarget& target) {
    // The word is the target's address, so the target must neither move nor die while routines can
    // still be called.
    return reinterpret_cast<uint64_t>(&target);
}

uint64_t userWord2For(RoutineTarget& target) {
    return userWord1For(target) ^ routines::kUser2Salt;
}

uint64_t userWordMismatches() {
    return mismatches.load(std::memory_order_relaxed);
}

const char* entryPointName(EntryPoint entry) {
    switch (entry) {
    case EntryPoint::StreamOpen: return "VwStreamOpen";
    case EntryPoint::StreamSection: return "VwStreamSection";
    case EntryPoint::StreamRead: return "VwStreamRead";
    case EntryPoint::StreamTell: return "VwStreamTell";
    case EntryPoint::StreamSeek: return "VwStreamSeek";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

} // namespace sdc::host
