// The host's output routines, one per accepted routine number (1 to 148 but
// 119 and 120), and the table of the workbook extension routines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interface/filter_abi.h"

namespace sdc {

constexpr uint16_t kRoutineGapFirst = 119;
constexpr uint16_t kRoutineGapLast = 120;
constexpr size_t kOutputRoutineCount = kOutputRoutineLast - 2;  // 146 entries

constexpr bool IsAcceptedRoutine(uint16_t number) {
    return number >= kOutputRoutineFirst && number <= kOutputRoutineLast &&
           (number < kRoutineGapFirst || number > kRoutineGapLast);
}

// Entry of routine number; only for accepted numbers.
constexpr size_t RoutineSlot(uint16_t number) {
    return number < kRoutineGapFirst ? size_t(number) - 1 : size_t(number) - 3;
}
static_assert(RoutineSlot(118) == 117 && RoutineSlot(121) == 118 && RoutineSlot(148) == kOutputRoutineCount - 1);

struct OutputRoutineTable {
    OutputRoutine entries[kOutputRoutineCount];
};
static_assert(sizeof(OutputRoutineTable) == 146 * 8);

// The workbook extension routines (kExtensionRoutineFirst to
// kExtensionRoutineLast), kept apart from the numbered ones so that the
// accepted numbers above stay exactly those.
constexpr size_t kExtensionRoutineCount = kExtensionRoutineLast - kExtensionRoutineFirst + 1;

constexpr bool IsExtensionRoutine(uint16_t number) {
    return number >= kExtensionRoutineFirst && number <= kExtensionRoutineLast;
}

struct ExtensionRoutineTable {
    OutputRoutine entries[kExtensionRoutineCount];  // null where the host registered none
    uint32_t registered;  // entries a host set to a routine of its own since VwLocalUp
};
static_assert(kExtensionRoutineCount == 120);

}  // namespace sdc
