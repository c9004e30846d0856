// Control of the host services for the host program and its tests: the option
// store that UTGetGlobalOption answers from, fault injection and accounting of
// the movable memory blocks. All functions are thread safe.
#pragma once

#include <cstdint>
#include <span>

#define SDC_HOST_EXPORT __attribute__((visibility("default")))

namespace sdc::host {

// ---- Options -------------------------------------------------------------

// Sets an option to a 32-bit value, stored little-endian (4 bytes).
SDC_HOST_EXPORT void setOption(uint32_t option, uint32_t value);
// Sets an option to arbitrary bytes (at most 64).
SDC_HOST_EXPORT void setOptionBytes(uint32_t option, std::span<const uint8_t> bytes);
SDC_HOST_EXPORT void clearOption(uint32_t option);
SDC_HOST_EXPORT void clearAllOptions();

// ---- Memory blocks ---------------------------------------------------------

// Makes the nth allocation call from now fail (SYSNativeAlloc and
// SYSNativeReAlloc count together; n from 1, 0 turns injection off). With
// andAllAfter, every call from the nth on fails.
SDC_HOST_EXPORT void failNthAllocation(uint64_t n, bool andAllAfter = false);
// Allocation calls made since the process started, failed ones included.
SDC_HOST_EXPORT uint64_t allocationCalls();
// Blocks allocated and not yet freed.
SDC_HOST_EXPORT uint64_t liveBlocks();
// Blocks currently locked at least once.
SDC_HOST_EXPORT uint64_t lockedBlocks();
// Misuses caught (free or realloc of a locked block, double free, unlock of an
// unlocked block, unknown handle). Debug builds abort at the first one instead.
SDC_HOST_EXPORT uint64_t misuseCount();
// True when a misuse aborts the process (built without NDEBUG).
SDC_HOST_EXPORT bool misuseAborts();

} // namespace sdc::host
