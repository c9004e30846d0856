/*
 * Builds one line from the counts of sheets and cells, adding a clause after a semicolon for each
 * non-zero loss it words.
 */
#include "came_out.h"

namespace sdc::conv {

namespace {

// Exactly 1 takes the singular, so 0 gives "0 cells".
std::string count(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string cameOutText(uint64_t sheets, uint64_t cells, const host::CellsLeftOut& leftOut) {
    std::string text = count(sheets, "sheet", "sheets") + ", " + count(cells, "cell", "cells");
    if (leftOut.total() == 0) return text;
    if (leftOut.cut)
        text += "; left out: " + count(leftOut.cut, "cell the end of the stream cuts", "cells the end of the stream cuts");
    // One number has its own wording because the verb changes too, not the noun alone.
    if (leftOut.formatLost == 1)
        text += "; 1 number whose format the damage took is given as a plain number (it might be a date or a time)";
    else if (leftOut.formatLost)
        text += "; " + std::to_string(leftOut.formatLost) +
                " numbers whose formats the damage took are given as plain numbers (some might be dates or times)";
    return text;
}

} // namespace sdc::conv
