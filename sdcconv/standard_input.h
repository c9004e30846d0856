// FILE "-": the document on standard input, read whole into memory (a
// storage is read out of order) and opened from there by a path that names
// that memory.
#pragma once

#include <cstdint>
#include <string>

namespace sdc::conv {

// Reads standard input on the first call; the path to open the document by.
// Throws std::runtime_error when it cannot be read, host::MemoryLimitError
// when it holds more than most bytes (0: no limit).
const std::string& standardInputPath(uint64_t most);

} // namespace sdc::conv
