// A text cell's character attributes (Sheet::textRuns) as the pieces of its
// text that share one look: each piece's bytes and its font, the cell
// style's font with the attributes that cover the piece laid over it.
#pragma once

#include "xlsx_styles.h"

#include "host/sinks/grid_sink.h"

#include <string_view>
#include <vector>

namespace sdc::conv {

struct RichPiece {
    std::string_view text; // UTF-8, part of the cell's text
    XlsxFont font;
};

// The pieces of text (the cell's text, or as much of it as is written),
// in order, neighbours of one look joined; one piece for a cell without
// attributes. Attributes count characters as UTF-16 does.
std::vector<RichPiece> richPieces(const host::Sheet& sheet, const host::Cell& cell, std::string_view text,
                                  const XlsxFont& base);

} // namespace sdc::conv
