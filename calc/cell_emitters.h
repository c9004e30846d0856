// The two per-cell emitters: a number cell and a counted text cell.
#pragma once

#include <cstdint>

#include "calc/extension_calls.h"
#include "calc/file_format.h"
#include "calc/output_calls.h"
#include "calc/session.h"
#include "calc/stream_end.h"
#include "calc/table_walk.h"
#include "calc/text_output.h"
#include "storage/cursor.h"

namespace sdc::calc {

// Result of an emitter when it emitted no cell at all (the value could not be
// read whole, or is absent); callers then leave the row and the stop request
// of the last cell as they are.
constexpr int32_t kNothingEmitted = -1;

// The stop request of a cell an emitter gave, if it gave one.
inline void NoteStop(TableWalk& w, int32_t result) {
    if (result != kNothingEmitted) w.stop = uint16_t(result);
}

// Closes any cell: the content's end, then OutBreak(4), whose low half is the stop value.
inline int32_t EndCell(Session* in) {
    out::SpecialChar(in, kSpecialCellEnd);
    return out::StopValue(out::Break(in, kBreakCellEnd));
}

// Reads an 8-byte number and emits one number cell in its format number (0 to 4).
// Returns the stop value of its OutBreak(4), or kNothingEmitted. Inline: it
// runs once for every number of a sheet.
inline int32_t EmitNumberCell(Session* in, Cursor& c, uint8_t format) {
    uint8_t value[8];
    if (!ReadInto(c, value, 8)) return kNothingEmitted;  // a number cut short is no cell
    if (format == kFormatGeneral) {
        out::DataCell(in, kDataCellGeneral, 0);
    } else if (format == kFormatBoolean) {
        out::BooleanCell(in);
        out::DataCell(in, kDataCellGeneral, 0);
    } else {
        out::DataCell(in, kDataCellFormatted, format);
    }
    out::DataValue(in, value);
    return EndCell(in);
}

// Reads a counted text and emits it as one text cell, adding 1 to *counter
// when the cell begins. Returns the stop value of its OutBreak(4), or
// kNothingEmitted (the text is absent, or cut where salvage leaves it out).
// The cursor has no fault on entry (a walk stops at the first one).
inline int32_t EmitTextCell(Session* in, Cursor& c, uint16_t* counter) {
    uint32_t length = Read16(c);
    if (!Ok(c)) {  // the length itself is missing: no text
        if (in->doc.salvage && c.r == in->doc.docReader) out::CellLeftOut(in, kLeftOutCut);
        return kNothingEmitted;
    }
    if (length == 0) return EndCell(in);
    if (const uint8_t* text = Take(c, length)) {  // the usual case: the whole text at hand
        if (length == 1 && text[0] == kAbsentTextMark) return kNothingEmitted;
        out::TextCell(in);
        ++*counter;
        EmitCellText(in, text, length);
        return EndCell(in);
    }
    // With salvage, a text the end of the document stream cuts is no cell.
    if (c.r == in->doc.docReader && CutByStreamEnd(in, uint64_t(Tell(c)) + length)) {
        out::CellLeftOut(in, kLeftOutCut);
        return kNothingEmitted;
    }
    uint32_t first = Read8(c);
    if (!Ok(c)) return kNothingEmitted;
    if (length == 1 && first == kAbsentTextMark) return kNothingEmitted;
    out::TextCell(in);
    ++*counter;
    const uint8_t firstByte = uint8_t(first);
    EmitCellText(in, &firstByte, 1);
    EmitCellTextRead(in, c, length - 1);  // the text ends where the stream does
    return EndCell(in);
}

}  // namespace sdc::calc
