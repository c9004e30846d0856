// The two per-cell emitters: a number cell and a counted text cell, and the
// text output they share with edit cells.
#pragma once

#include <cstdint>

#include "interface/filter_instance.h"
#include "interface/output_calls.h"
#include "storage/buffered_reader.h"

namespace sdc::calc {

// Result of an emitter when nothing at all was emitted because the end of
// the stream cut the value; callers then leave the row where it is.
constexpr int32_t kNothingEmitted = -1;

// Reads an 8-byte number and emits one number cell in format k (0 to 3).
// Returns the stop value of its OutBreak(4), or kNothingEmitted.
int32_t EmitNumberCell(FilterInstance* in, BufferedReader* r, uint8_t format);

// Reads a counted text and emits it as one text cell, adding 1 to *counter
// when the cell begins. Returns the stop value of its OutBreak(4), or 0.
int32_t EmitTextCell(FilterInstance* in, BufferedReader* r, uint16_t* counter);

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

}  // namespace sdc::calc
