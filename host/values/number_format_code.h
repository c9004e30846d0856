// A document's number format code in a workbook's syntax: the keywords
// and separators of the code's language become the workbook's (d, m, y,
// h, s; '.' for decimals, ',' for thousands).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sdc::host {

// The code in workbook syntax, or nothing where it holds a part that has no
// safe equivalent (a currency keyword, a week number, a language whose
// keywords are not known). code is UTF-8.
std::optional<std::string> WorkbookFormatCode(const std::string& code, uint32_t language);

} // namespace sdc::host
