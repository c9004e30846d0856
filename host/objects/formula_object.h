// The text of a formula object (docs/embedded-objects.md): its
// StarMathDocument stream begins with it, in the formula editor's own syntax.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sdc::host {

// The text as the document's bytes (8-bit, its character set); nullopt when
// the stream does not begin with a text part that fits it.
std::optional<std::string> formulaObjectText(std::span<const uint8_t> stream);

} // namespace sdc::host
