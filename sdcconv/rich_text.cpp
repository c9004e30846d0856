/*
 * Cuts the text wherever a run starts or ends, lays the runs that cover each stretch over the base
 * font, and joins neighbours whose fonts come out equal. Runs count UTF-16 units, so byteOf first
 * maps these to byte offsets. The pieces are views into text, which must outlive them.
 */
#include "rich_text.h"

#include <algorithm>

namespace sdc::conv {

namespace {

constexpr uint32_t kBoldWeight = 7; // semibold and heavier show bold

// Changes the one attribute the run names, so of two runs of a kind the later wins.
void apply(XlsxFont& f, const host::TextRun& run, const host::Sheet& sheet) {
    switch (run.kind) {
    case kTextRunFont: f.name = std::string(sheet.runFont(run)); break;
    case kTextRunHeight: f.twips = run.value; break;
    case kTextRunWeight: f.bold = run.value >= kBoldWeight; break;
    case kTextRunPosture: f.italic = run.value != 0; break;
    case kTextRunUnderline: f.underline = run.value == 0 ? 0 : run.value == 2 ? 2 : 1; break;
    case kTextRunStrikeout: f.strike = run.value != 0; break;
    case kTextRunColour: f.colour = run.value & 0xFFFFFF; break;
    case kTextRunEscapement: {
        // The value carries a signed number: 0xFFFFFFF6 is -10, which gives position 2.
        const auto escapement = static_cast<int32_t>(run.value);
        f.escapement = int16_t(std::clamp(escapement, -101, 101));
        f.proportion = uint8_t(std::min<uint32_t>(run.proportion, 100));
        f.position = escapement > 0 ? 1 : escapement < 0 ? 2 : 0;
        // Without a shift the run's proportion is ignored.
        if (f.position == 0) f.proportion = 100;
        break;
    }
    default: break;
    }
}

} // namespace

std::vector<RichPiece> richPieces(const host::Sheet& sheet, const host::Cell& cell, std::string_view text,
                                  const XlsxFont& base) {
    const std::span<const host::TextRun> runs = sheet.textRuns(cell);
    if (runs.empty()) return {{text, base}};
    // Where each character starts among the bytes, as UTF-16 counts them.
    std::vector<size_t> byteOf;
    byteOf.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;
        byteOf.push_back(i);
        if (c >= 0xF0) byteOf.push_back(i); // a second unit for a character past U+FFFF
    }
    // The end offset closes the last piece: characters of 1, 2 and 4 bytes give 0, 1, 3, 3, 7,
    // which is 4 units.
    byteOf.push_back(text.size());
    const uint32_t characters = uint32_t(byteOf.size() - 1);
    std::vector<uint32_t> cuts = {0, characters};
    for (const host::TextRun& run : runs) {
        // Runs may reach past a text that was cut short.
        cuts.push_back(std::min(run.first, characters));
        cuts.push_back(std::min(run.end, characters));
    }
    std::sort(cuts.begin(), cuts.end());
    // A run from 2 to 5 in 8 units leaves 0, 2, 5, 8, and no run begins or ends inside a piece.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<RichPiece> pieces;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const uint32_t first = cuts[i], end = cuts[i + 1];
        XlsxFont font = base;
        for (const host::TextRun& run : runs)
            if (run.first <= first && end <= run.end) apply(font, run, sheet);
        const std::string_view piece = text.substr(byteOf[first], byteOf[end] - byteOf[first]);
        // A cut between the two units of one character gives an empty piece here, and the whole
        // character goes to the next.
        if (piece.empty()) continue;
        if (!pieces.empty() && !(pieces.back().font < font) && !(font < pieces.back().font))
            pieces.back().text = text.substr(size_t(pieces.back().text.data() - text.data()),
                                             pieces.back().text.size() + piece.size());
        else
            pieces.push_back({piece, std::move(font)});
    }
    // An empty text has the single cut 0 and so no pieces yet.
    if (pieces.empty()) pieces.push_back({text, base});
    return pieces;
}

} // namespace sdc::conv
