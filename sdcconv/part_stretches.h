// A large part's text made in stretches on helper threads (a sheet's rows,
// through the ordered stretch pool the CSV writer uses too): each helper
// writes and deflates its stretch into pieces of its own, and the pieces go
// into the package in order as each stretch's turn comes.
#pragma once

#include "xml_out.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace sdc::conv {

// Deflated stretches done and waiting for their turn hold at most about
// this much (the next one in order is always started): about 16 MB of a
// sheet's text, deflated.
inline constexpr uint64_t kStretchesWaitingBytes = 2 << 20;

// write(i, out) writes stretch i, from 0 to count - 1, into out; the
// stretches go after what part holds, into its sink. Returns the characters
// the helpers replaced (XmlOut::unwritableReplaced). A failure on a helper
// is thrown here once the helpers have stopped.
uint64_t writeStretchesAside(XmlOut& part, size_t count, unsigned helpers,
                             const std::function<void(size_t stretch, XmlOut& out)>& write);

} // namespace sdc::conv
