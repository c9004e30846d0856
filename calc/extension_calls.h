// The workbook extension calls (option 115). Each is made only when the
// option is on and the host registered at least one extension routine, so
// that every other host sees exactly the calls it always saw; a number the
// host left out is not called.
#pragma once

#include <cstdint>

#include "calc/session.h"

namespace sdc::out {

inline bool WorkbookCalls(const calc::Session* in) { return in->doc.workbookCalls != 0; }

// The host registered a routine of its own under the number: work done only
// for that call can be left undone otherwise.
inline bool Registered(const calc::Session* in, uint16_t number) {
    return WorkbookCalls(in) && in->extensions.entries[number - kExtensionRoutineFirst] != nullptr;
}

inline void Extension(calc::Session* in, uint16_t number, const uint32_t* values, int32_t count,
                      const char* text) {
    if (!WorkbookCalls(in)) return;
    auto routine = reinterpret_cast<OutExtensionFn>(in->extensions.entries[number - kExtensionRoutineFirst]);
    if (routine != nullptr) routine(values, count, text, in->user1, in->user2);
}

inline void SheetEntry(calc::Session* in, uint32_t index, bool hasCells, uint32_t rows, uint32_t columns,
                       const char* name) {
    const uint32_t values[] = {index, hasCells ? 1u : 0u, rows, columns};
    Extension(in, kOutSheetEntry, values, 4, name);
}

inline void BooleanCell(calc::Session* in) { Extension(in, kOutBooleanCell, nullptr, 0, nullptr); }

// With salvage (option 116, whether or not 115 is on): a cell left out
// since the damage may have changed it, so that the host can count it.
inline void CellLeftOut(calc::Session* in, uint32_t reason) {
    if (in->doc.salvage == 0) return;
    auto routine = reinterpret_cast<OutExtensionFn>(in->extensions.entries[kOutCellLeftOut - kExtensionRoutineFirst]);
    if (routine != nullptr) routine(&reason, 1, nullptr, in->user1, in->user2);
}

// With text calls (option 119, the host's own OutText registered): count
// bytes of a text, at least 1, in place of one OutChar each.
inline void Text(calc::Session* in, const uint8_t* bytes, uint32_t count) {
    auto routine = reinterpret_cast<OutExtensionFn>(in->extensions.entries[kOutText - kExtensionRoutineFirst]);
    routine(&count, 1, reinterpret_cast<const char*>(bytes), in->user1, in->user2);
}

// What could not be read (option 121, whether or not 115 is on): the sheets
// past those the document gives, and where reading a sheet's cells stopped.
inline void Unread(calc::Session* in, uint16_t number, const uint32_t* values, int32_t count) {
    auto routine = reinterpret_cast<OutExtensionFn>(in->extensions.entries[number - kExtensionRoutineFirst]);
    if (in->doc.unread != 0 && routine != nullptr) routine(values, count, nullptr, in->user1, in->user2);
}

inline void SheetsPastIndex(calc::Session* in, uint32_t count) { Unread(in, kOutSheetsPastIndex, &count, 1); }

inline void ReadStopped(calc::Session* in, uint32_t sheet, uint32_t column, uint32_t unit, uint32_t offset,
                        uint32_t cause) {
    const uint32_t values[] = {sheet, column, unit, offset, cause};
    Unread(in, kOutReadStopped, values, 5);
}

inline void Formula(calc::Session* in, const char* expression) {
    Extension(in, kOutFormula, nullptr, 0, expression);
}

inline void DrawingObject(calc::Session* in, const uint32_t (&values)[kObjectFieldCount], const char* name) {
    Extension(in, kOutDrawingObject, values, kObjectFieldCount, name);
}

inline void ChartRange(calc::Session* in, const uint32_t (&values)[6], const char* name) {
    Extension(in, kOutChartRange, values, 6, name);
}

}  // namespace sdc::out
