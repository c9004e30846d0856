// The two per-cell emitters: a number cell and a counted text cell, and the
// text output they share with edit cells.
#pragma once

#include <cstdint>

#include "calc/table_walk.h"
#include "interface/extension_calls.h"
#include "interface/filter_instance.h"
#include "interface/output_calls.h"
#include "storage/buffered_reader.h"

namespace sdc::calc {

// Result of an emitter when nothing at all was emitted because the end of
// the stream cut the value; callers then leave the row where it is.
constexpr int32_t kNothingEmitted = -1;

// One byte of a text: line feed and tab have calls of their own.
inline void EmitTextByte(FilterInstance* in, int32_t byte) {
    if (byte == 0x0A) out::Break(in, out::kBreakLine);
    else if (byte == 0x09) out::SpecialChar(in, out::kSpecialTab);
    else out::Char(in, byte);
}

// Closes any cell: the content's end, then OutBreak(4), whose low half is the stop value.
inline int32_t EndCell(FilterInstance* in) {
    out::SpecialChar(in, out::kSpecialCellEnd);
    return out::StopValue(out::Break(in, out::kBreakCellEnd));
}

// Reads an 8-byte number and emits one number cell in format k (0 to 4).
// Returns the stop value of its OutBreak(4), or kNothingEmitted. Inline: it
// runs once for every number of a sheet.
inline int32_t EmitNumberCell(FilterInstance* in, BufferedReader* r, uint8_t format) {
    uint8_t value[8];
    if (ReadBytes(r, value, 8) < 8) return kNothingEmitted;  // a number cut by the end of the stream is no cell
    if (format == kFormatGeneral) {
        out::DataCell(in, 0, 0);
    } else if (format == kFormatBoolean) {
        out::BooleanCell(in);
        out::DataCell(in, 0, 0);
    } else {
        out::DataCell(in, 2, format);
    }
    out::DataValue(in, value);
    return EndCell(in);
}

// Reads a counted text and emits it as one text cell, adding 1 to *counter
// when the cell begins. Returns the stop value of its OutBreak(4), or 0.
inline int32_t EmitTextCell(FilterInstance* in, BufferedReader* r, uint16_t* counter) {
    int32_t length = ReadU16(r);
    if (length < 0) return 0;  // the length itself is missing: no text
    if (length == 0) return EndCell(in);
    if (const uint8_t* text = TakeInWindow(r, uint32_t(length))) {  // the usual case: the whole text at hand
        if (length == 1 && text[0] == 0xFF) return 0;  // the mark of a text that is not there
        out::TextCell(in);
        ++*counter;
        for (int32_t i = 0; i < length; ++i) EmitTextByte(in, text[i]);
        return EndCell(in);
    }
    int32_t first = ReadByte(r);
    if (first < 0) return 0;
    if (length == 1 && first == 0xFF) return 0;
    out::TextCell(in);
    ++*counter;
    EmitTextByte(in, first);
    for (int32_t i = 1; i < length; ++i) {
        int32_t b = ReadByte(r);
        if (b < 0) break;  // the text ends where the stream does
        EmitTextByte(in, b);
    }
    return EndCell(in);
}

}  // namespace sdc::calc
