/*
 * Takes a formula object's text from its stream once the tag matches and the length, a 16-bit
 * count, fits the bytes left after it.
 */
#include "host/objects/formula_object.h"

#include "calc/file_format.h"
#include "host/objects/byte_reader.h"

namespace sdc::host {

std::optional<std::string> formulaObjectText(std::span<const uint8_t> stream) {
    ByteReader r(stream);
    r.seek(calc::kFormulaObjectTextAt);
    if (r.u8() != calc::kFormulaObjectTextTag) return std::nullopt;
    const uint32_t length = r.u16();
    if (!r.ok() || length > r.left()) return std::nullopt;
    return r.bytes(length);
}

} // namespace sdc::host
