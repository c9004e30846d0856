#include "calc/cell_emitters.h"

namespace sdc::calc {

int32_t EmitNumberCell(FilterInstance* in, BufferedReader* r, uint8_t format) {
    uint8_t value[8];
    if (ReadBytes(r, value, 8) < 8) return kNothingEmitted;  // a number cut by the end of the stream is no cell
    if (format == 0) out::DataCell(in, 0, 0);
    else out::DataCell(in, 2, format);
    out::DataValue(in, value);
    return EndCell(in);
}

int32_t EmitTextCell(FilterInstance* in, BufferedReader* r, uint16_t* counter) {
    int32_t length = ReadU16(r);
    if (length < 0) return 0;  // the length itself is missing: no text
    if (length == 0) return EndCell(in);
    int32_t first = ReadByte(r);
    if (first < 0) return 0;
    if (length == 1 && first == 0xFF) return 0;  // the mark of a text that is not there
    out::TextCell(in);
    ++*counter;
    EmitTextByte(in, first);
    if (const uint8_t* rest = TakeInWindow(r, uint32_t(length - 1))) {
        for (int32_t i = 0; i < length - 1; ++i) EmitTextByte(in, rest[i]);
        return EndCell(in);
    }
    for (int32_t i = 1; i < length; ++i) {
        int32_t b = ReadByte(r);
        if (b < 0) break;  // the text ends where the stream does
        EmitTextByte(in, b);
    }
    return EndCell(in);
}

}  // namespace sdc::calc
