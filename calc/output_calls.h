// Typed calls of the host's output routines. Every call passes the routine's
// own arguments followed by the two user words.
#pragma once

#include <cstdint>

#include "calc/session.h"

namespace sdc::out {

// Each wrapper fetches a function pointer from the session's routine table by number, casts it to
// that routine's signature, appends the session's user1 and user2 and returns the host's result
// unchanged. The cast is unchecked, so Fn has to match the routine registered under that number,
// argument for argument. Arguments that a wrapper does not expose are filled with fixed constants
// or zeros. Only the result of Break is meant for StopValue, which reduces it to the stop request.
template <typename Fn>
inline Fn Routine(const calc::Session* in, uint16_t number) {
    // The number must be an accepted one: 118 maps to entry 117 and 121 to entry 118, while 119
    // would land on entry 116, which belongs to 117.
    return reinterpret_cast<Fn>(in->routines.entries[RoutineSlot(number)]);
}

inline int32_t Char(calc::Session* in, int32_t code) {
    return Routine<OutCharFn>(in, kOutChar)(code, in->user1, in->user2);
}
inline int32_t SpecialChar(calc::Session* in, int32_t code) {
    return Routine<OutSpecialCharFn>(in, kOutSpecialChar)(code, in->user1, in->user2);
}
// Pass the result through StopValue before testing it: 0x00010000 is non-zero, yet its low half is
// 0 and asks for no stop.
inline int32_t Break(calc::Session* in, int32_t kind) {
    return Routine<OutBreakFn>(in, kOutBreak)(kind, 0, in->user1, in->user2);
}
inline int32_t ColumnListBegin(calc::Session* in) {
    return Routine<OutColumnListBeginFn>(in, kOutColumnListBegin)(in->user1, in->user2);
}
inline int32_t ColumnListEnd(calc::Session* in) {
    return Routine<OutColumnListEndFn>(in, kOutColumnListEnd)(in->user1, in->user2);
}
inline int32_t SectionType(calc::Session* in, int32_t flag) {
    return Routine<OutSectionTypeFn>(in, kOutSectionType)(kSectionTypeSheet, flag, 0, in->user1, in->user2);
}
inline int32_t SectionName(calc::Session* in, const char* name) {
    return Routine<OutSectionNameFn>(in, kOutSectionName)(name, in->user1, in->user2);
}
inline int32_t TableInfo(calc::Session* in, const uint32_t* info) {
    return Routine<OutTableInfoFn>(in, kOutTableInfo)(info, in->user1, in->user2);
}
inline int32_t TagBegin(calc::Session* in, uint32_t tag, int32_t item, const int32_t* itemCopy) {
    return Routine<OutTagBeginFn>(in, kOutTagBegin)(tag, item, itemCopy, in->user1, in->user2);
}
inline int32_t TagEnd(calc::Session* in, uint32_t tag, int32_t item) {
    return Routine<OutTagEndFn>(in, kOutTagEnd)(tag, item, in->user1, in->user2);
}
// The length travels in count, in 16-bit codes rather than bytes.
inline int32_t ColumnLabel(calc::Session* in, const uint16_t* codes, int32_t count, uint32_t* word) {
    return Routine<OutColumnLabelFn>(in, kOutColumnLabel)(codes, SDC_CHARACTER_SET, count, word, in->user1,
                                                          in->user2);
}
inline int32_t ColumnSetting(calc::Session* in, uint32_t word) {
    return Routine<OutColumnSettingFn>(in, kOutColumnSetting)(kColumnSettingKind, word, kColumnSettingMode, in->user1, in->user2);
}
inline int32_t SkipCells(calc::Session* in, int32_t count) {
    return Routine<OutSkipCellsFn>(in, kOutSkipCells)(count, 0, 0, 0, in->user1, in->user2);
}
inline int32_t TextCell(calc::Session* in) {
    return Routine<OutTextCellFn>(in, kOutTextCell)(0, 0, 0, in->user1, in->user2);
}
// A fixed 0 sits between kind and subKind in the host's argument order.
inline int32_t DataCell(calc::Session* in, int32_t kind, int32_t subKind) {
    return Routine<OutDataCellFn>(in, kOutDataCell)(kind, 0, subKind, in->user1, in->user2);
}
// The value kind is fixed at kDataValueDouble, so value must point to a double; the void pointer
// lets other types compile.
inline int32_t DataValue(calc::Session* in, const void* value) {
    return Routine<OutDataValueFn>(in, kOutDataValue)(kDataValueDouble, 0, value, in->user1, in->user2);
}
inline int32_t SetAttribute(calc::Session* in, int32_t attribute, int32_t value) {
    return Routine<OutSetAttributeFn>(in, kOutSetAttribute)(attribute, value, 0, 0, in->user1, in->user2);
}

// A stop request is a non-zero low half of OutBreak's result.
inline uint16_t StopValue(int32_t result) { return uint16_t(result & 0xFFFF); }

}  // namespace sdc::out
