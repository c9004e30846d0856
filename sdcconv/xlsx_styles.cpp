/*
 * Turns a document's cell styles into workbook formats through the library's function table, and
 * finds the style run that covers a cell. XlsxStyles::format remembers the last answer, lookUp
 * keeps the formats made by style and look, and make runs only for a pair not met before, so equal
 * cells share one format. SheetStyles sorts the runs by column and first row, and its find keeps a
 * cursor for each column, which makes rows asked in ascending order cheap. Both lookups change
 * stored state, even the const find, so one object must not be used from several threads at once.
 */
#include "xlsx_styles.h"

#include "xlsx_library.h"

#include <algorithm>
#include <cmath>

namespace sdc::conv {

namespace {

constexpr uint32_t kBoldWeight = 7; // semibold and heavier show bold
// Line widths in twips: up to 1 a hairline, up to 20 thin, up to 35 medium, beyond thick. A double
// line counts by its outer line, as another reader of these files shows it.
constexpr uint32_t kHairLine = 1, kThinLine = 20, kMediumLine = 35;

// The workbook's rotation (-90 to 90 degrees, 270 stacked) of the style's
// orientation and angle.
int16_t rotationOf(const host::CellStyle& s) {
    // An orientation of 1 to 3 wins over the angle; any other value falls through to it.
    if (s.given(kStyleFieldOrientation)) {
        switch (s.field(kStyleFieldOrientation)) {
        case 1: return -90;
        case 2: return 90;
        case 3: return 270;
        default: break;
        }
    }
    if (!s.given(kStyleFieldRotation)) return 0;
    // The angle is in hundredths of a degree: 4500 gives 45. The second modulo is for rounding, as
    // 35999 becomes 360 and has to end up as 0.
    const int32_t degrees = static_cast<int32_t>(std::lround(s.field(kStyleFieldRotation) % 36000 / 100.0)) % 360;
    if (degrees <= 90) return static_cast<int16_t>(degrees);
    // Angles from 270 up are the downward ones: 315 becomes -45.
    if (degrees >= 270) return static_cast<int16_t>(degrees - 360);
    // Text turned past the vertical cannot be expressed, so 91 to 180 become 90 and 181 to 269
    // become -90.
    return static_cast<int16_t>(degrees <= 180 ? 90 : -90);
}

// Only the low 16 bits, the outer line's width, decide. A width of 20 is thin, 21 medium and 36
// thick; an outer width of 0 gives no line, whatever the upper bits hold.
uint8_t borderStyleOf(uint32_t widths) {
    const uint32_t outer = widths & 0xFFFF;
    if (outer == 0) return LXW_BORDER_NONE;
    if (outer <= kHairLine) return LXW_BORDER_HAIR;
    if (outer <= kThinLine) return LXW_BORDER_THIN;
    return outer <= kMediumLine ? LXW_BORDER_MEDIUM : LXW_BORDER_THICK;
}

// The library takes colour 0 for no colour at all (a text or a line of the
// automatic colour, black), which for a fill is none: black has a value of its own.
lxw_color_t workbookColour(uint32_t rgb) {
    return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

} // namespace

// A fill or a visible border shows in a cell without a value; font, alignment and number format do
// not count. A style number not known shows nothing.
bool XlsxStyles::showsWhenEmpty(uint32_t style) const {
    auto found = styles_.find(style);
    if (found == styles_.end()) return false;
    const host::CellStyle& s = found->second;
    if (s.given(kStyleFieldBackground)) return true;
    // The border fields lie in pairs, colour then width, so the step is 2 and the width is at side
    // + 1. A colour alone draws no line.
    for (uint32_t side = kStyleFieldBorderTop; side <= kStyleFieldBorderRight; side += 2)
        if (s.given(CellStyleField(side + 1)) && borderStyleOf(s.fields[side + 1]) != LXW_BORDER_NONE) return true;
    return false;
}

lxw_format* XlsxStyles::format(uint32_t style, ValueLook look) {
    // A run of cells with the same style and look is answered here without a map lookup. The
    // remembered answer may be null, which is valid for a plain cell without a style.
    if (style == lastStyle_ && look == lastLook_) return lastFormat_;
    lastStyle_ = style;
    lastLook_ = look;
    return lastFormat_ = lookUp(style, look);
}

lxw_format* XlsxStyles::lookUp(uint32_t style, ValueLook look) {
    auto found = styles_.find(style);
    const host::CellStyle* s = found == styles_.end() ? nullptr : &found->second;
    // Null stands for no format at all, so plain cells without a known style add nothing to the
    // workbook.
    if (!s && look == ValueLook::Plain) return nullptr;
    // All unknown style numbers share the default key, so that one date format, for instance,
    // serves all of them.
    const auto key = std::make_pair(s ? style : SheetStyles::kDefault, look);
    auto made = formats_.find(key);
    if (made != formats_.end()) return made->second;
    return formats_[key] = make(s, look);
}

lxw_format* XlsxStyles::make(const host::CellStyle* style, ValueLook look) {
    lxw_format* f = lib_.workbookAddFormat(workbook_);
    // The style's own code, where it has one the workbook can read; else a
    // date or time keeps a plain ISO form.
    const bool ownCode = style && !style->numberFormat.empty() && look != ValueLook::Wrapped;
    // "General" counts as the style's own code though nothing is set for it, so a date in such a
    // style does not get the ISO form below either.
    if (ownCode && style->numberFormat != "General") lib_.formatSetNumFormat(f, style->numberFormat.c_str());
    if (!ownCode) switch (look) {
    case ValueLook::Date: lib_.formatSetNumFormat(f, "yyyy-mm-dd"); break;
    case ValueLook::Time: lib_.formatSetNumFormat(f, "hh:mm:ss"); break;
    case ValueLook::DateTime: lib_.formatSetNumFormat(f, "yyyy-mm-dd hh:mm:ss"); break;
    case ValueLook::Wrapped: lib_.formatSetTextWrap(f); break;
    case ValueLook::Plain: break;
    }
    if (!style) return f;
    const host::CellStyle& s = *style;
    if (!s.font.empty()) lib_.formatSetFontName(f, s.font.c_str());
    // The height is in twentieths of a point: 240 gives 12 points.
    if (s.given(kStyleFieldFontHeight)) lib_.formatSetFontSize(f, s.field(kStyleFieldFontHeight) / 20.0);
    if (s.given(kStyleFieldWeight) && s.field(kStyleFieldWeight) >= kBoldWeight) lib_.formatSetBold(f);
    if (s.given(kStyleFieldPosture) && s.field(kStyleFieldPosture) != 0) lib_.formatSetItalic(f);
    if (s.given(kStyleFieldUnderline) && s.field(kStyleFieldUnderline) != 0)
        lib_.formatSetUnderline(f, s.field(kStyleFieldUnderline) == 2 ? LXW_UNDERLINE_DOUBLE : LXW_UNDERLINE_SINGLE);
    if (s.given(kStyleFieldStrikeout) && s.field(kStyleFieldStrikeout) != 0) lib_.formatSetFontStrikeout(f);
    if (s.given(kStyleFieldColour)) lib_.formatSetFontColor(f, s.field(kStyleFieldColour));
    if (s.given(kStyleFieldBackground)) {
        lib_.formatSetPattern(f, LXW_PATTERN_SOLID);
        lib_.formatSetBgColor(f, workbookColour(s.field(kStyleFieldBackground)));
    }
    // The field's value is the index, so the order of this table and the next is fixed by the
    // style data: 2 is centred. Zero and values past the table's end leave the alignment unset.
    static constexpr uint8_t kHorizontal[] = {LXW_ALIGN_NONE,    LXW_ALIGN_LEFT,    LXW_ALIGN_CENTER,
                                              LXW_ALIGN_RIGHT,   LXW_ALIGN_JUSTIFY, LXW_ALIGN_FILL};
    static constexpr uint8_t kVertical[] = {LXW_ALIGN_NONE, LXW_ALIGN_VERTICAL_TOP, LXW_ALIGN_VERTICAL_CENTER,
                                            LXW_ALIGN_VERTICAL_BOTTOM};
    if (s.given(kStyleFieldHorizontal) && s.field(kStyleFieldHorizontal) < std::size(kHorizontal) &&
        s.field(kStyleFieldHorizontal) != 0)
        lib_.formatSetAlign(f, kHorizontal[s.field(kStyleFieldHorizontal)]);
    if (s.given(kStyleFieldVertical) && s.field(kStyleFieldVertical) < std::size(kVertical) &&
        s.field(kStyleFieldVertical) != 0)
        lib_.formatSetAlign(f, kVertical[s.field(kStyleFieldVertical)]);
    // The Wrapped look has set wrapping already.
    if (s.given(kStyleFieldWrap) && s.field(kStyleFieldWrap) != 0 && look != ValueLook::Wrapped)
        lib_.formatSetTextWrap(f);
    if (const int16_t rotation = rotationOf(s)) lib_.formatSetRotation(f, rotation);
    // Cells are locked by default, so only a cleared lowest bit needs a call: 0 unlocks, 1 changes
    // nothing, 3 stays locked and hides the formula. Without the field the default stands.
    if (s.given(kStyleFieldProtection)) {
        const uint32_t bits = s.field(kStyleFieldProtection);
        if ((bits & 1) == 0) lib_.formatSetUnlocked(f);
        if ((bits & 2) != 0) lib_.formatSetHidden(f);
    }
    using SetStyle = void (*)(lxw_format*, uint8_t);
    using SetColour = void (*)(lxw_format*, lxw_color_t);
    // Both tables must keep the order top, bottom, left, right, which is that of the style's
    // border fields.
    const SetStyle sides[] = {lib_.formatSetTop, lib_.formatSetBottom, lib_.formatSetLeft, lib_.formatSetRight};
    const SetColour colours[] = {lib_.formatSetTopColor, lib_.formatSetBottomColor, lib_.formatSetLeftColor,
                                 lib_.formatSetRightColor};
    for (uint32_t side = 0; side < 4; ++side) {
        // For the left side, index 2, the colour is 4 fields after the top colour and the width 5
        // after it.
        const auto colourField = CellStyleField(kStyleFieldBorderTop + 2 * side);
        const auto widthField = CellStyleField(colourField + 1);
        if (!s.given(widthField)) continue;
        const uint8_t line = borderStyleOf(s.field(widthField));
        if (line == LXW_BORDER_NONE) continue;
        sides[side](f, line);
        if (s.given(colourField)) colours[side](f, s.field(colourField));
    }
    return f;
}

SheetStyles::SheetStyles(const std::vector<host::StyleRun>& runs) {
    // A worksheet has at most 16384 columns. Runs beyond are left out, which also bounds how far
    // byColumn_ can grow.
    constexpr uint32_t kColumns = 16384;
    for (const host::StyleRun& run : runs) {
        if (run.column >= kColumns) continue;
        if (run.column >= byColumn_.size()) byColumn_.resize(run.column + 1);
        byColumn_[run.column].push_back(run);
    }
    for (uint32_t column = 0; column < byColumn_.size(); ++column) {
        auto& list = byColumn_[column];
        if (list.empty()) continue;
        // Columns are visited in ascending order, so columns_ is sorted and lists only those with
        // runs.
        columns_.push_back(column);
        // Stable, so that of runs starting at the same row the one given last stays last, and find
        // picks that one.
        std::stable_sort(list.begin(), list.end(),
                         [](const host::StyleRun& a, const host::StyleRun& b) { return a.first < b.first; });
    }
    cursor_.assign(byColumn_.size(), 0);
}

// The column must be below byColumn_'s size, as the index is not checked. Only the run that starts
// last at or before the row is considered, so a longer one before it does not show through.
const host::StyleRun* SheetStyles::find(uint32_t column, uint32_t row) const {
    const auto& runs = byColumn_[column];
    if (runs.empty()) return nullptr;
    size_t& i = cursor_[column];
    if (i >= runs.size() || runs[i].first > row) { // a row before the last one asked: halve
        auto after = std::upper_bound(runs.begin(), runs.end(), row,
                                      [](uint32_t r, const host::StyleRun& run) { return r < run.first; });
        // A row before the first run sets the cursor to 0, and the range test at the end then
        // gives null.
        i = after == runs.begin() ? 0 : size_t(after - runs.begin()) - 1;
    }
    while (i + 1 < runs.size() && runs[i + 1].first <= row) ++i;
    // The row may fall in a gap: with runs 0 to 4 and 10 to 20, row 7 leaves the cursor on the
    // first and gives null, and row 10 moves it to the second.
    const host::StyleRun& run = runs[i];
    return run.first <= row && row <= run.last ? &run : nullptr;
}

} // namespace sdc::conv
