// The two per-cell emitters: a number cell and a counted text cell, and the
// text output they share with edit cells.
#pragma once

#include <cstdint>

#include "calc/extension_calls.h"
#include "calc/file_format.h"
#include "calc/output_calls.h"
#include "calc/session.h"
#include "calc/table_walk.h"
#include "storage/cursor.h"

namespace sdc::calc {

// Result of an emitter when nothing at all was emitted because the value
// could not be read whole; callers then leave the row where it is.
constexpr int32_t kNothingEmitted = -1;

// One byte of a text: line feed and tab have calls of their own.
inline void EmitTextByte(Session* in, int32_t byte) {
    if (byte == 0x0A) out::Break(in, kBreakLine);
    else if (byte == 0x09) out::SpecialChar(in, kSpecialTab);
    else out::Char(in, byte);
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
// when the cell begins. Returns the stop value of its OutBreak(4), or 0.
// The cursor has no fault on entry (a walk stops at the first one).
inline int32_t EmitTextCell(Session* in, Cursor& c, uint16_t* counter) {
    uint32_t length = Read16(c);
    if (!Ok(c)) {  // the length itself is missing: no text
        if (in->doc.salvage && c.r == in->doc.docReader) out::CellLeftOut(in, kLeftOutCut);
        return 0;
    }
    if (length == 0) return EndCell(in);
    if (const uint8_t* text = Take(c, length)) {  // the usual case: the whole text at hand
        if (length == 1 && text[0] == kAbsentTextMark) return 0;
        out::TextCell(in);
        ++*counter;
        for (uint32_t i = 0; i < length; ++i) EmitTextByte(in, text[i]);
        return EndCell(in);
    }
    // With salvage, a text the end of the document stream cuts is no cell.
    if (in->doc.salvage && c.r == in->doc.docReader && uint64_t(Tell(c)) + length > in->doc.docStreamEnd) {
        out::CellLeftOut(in, kLeftOutCut);
        return 0;
    }
    uint32_t first = Read8(c);
    if (!Ok(c)) return 0;
    if (length == 1 && first == kAbsentTextMark) return 0;
    out::TextCell(in);
    ++*counter;
    EmitTextByte(in, int32_t(first));
    for (uint32_t i = 1; i < length; ++i) {
        uint32_t b = Read8(c);
        if (!Ok(c)) break;  // the text ends where the stream does
        EmitTextByte(in, int32_t(b));
    }
    return EndCell(in);
}

}  // namespace sdc::calc
