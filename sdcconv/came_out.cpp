#include "came_out.h"

namespace sdc::conv {

namespace {

std::string count(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string cameOutText(uint64_t sheets, uint64_t cells, const host::CellsLeftOut& leftOut) {
    std::string text = count(sheets, "sheet", "sheets") + ", " + count(cells, "cell", "cells");
    if (leftOut.total() == 0) return text;
    text += "; left out: ";
    if (leftOut.cut) text += count(leftOut.cut, "cell the end of the stream cuts", "cells the end of the stream cuts");
    if (leftOut.cut && leftOut.formatLost) text += " and ";
    if (leftOut.formatLost)
        text += count(leftOut.formatLost, "number whose format was lost (it might be a date or a time)",
                      "numbers whose formats were lost (they might be dates or times)");
    return text;
}

} // namespace sdc::conv
