// FILE "-": the document on standard input, read whole into memory (a
// storage is read out of order) and opened from there by a path that names
// that memory.
#pragma once

#include <string>

namespace sdc::conv {

// Reads standard input on the first call; the path to open the document by.
// Throws std::runtime_error when it cannot be read.
const std::string& standardInputPath();

} // namespace sdc::conv
