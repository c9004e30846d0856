// With salvage, whether the end of the document stream cuts a unit: the one
// test of every reader that leaves a cut unit out rather than give what is
// left of it.
#pragma once

#include <cstdint>

#include "calc/session.h"

namespace sdc::calc {

// A unit that would end at end lies past the end of the document stream.
inline bool CutByStreamEnd(const Session* in, uint64_t end) {
    return in->doc.salvage != 0 && end > in->doc.docStreamEnd;
}

}  // namespace sdc::calc
