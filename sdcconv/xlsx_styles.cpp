/*
 * Collects the formats that a workbook's cells use and writes them as its styles part. format
 * takes a style number and a look, and make builds the format from a font, a fill, a border and a
 * number code, each kept once in its own table and referred to by its number there. Numbers are
 * given in order of first use and stay fixed, so write just lists each table in that order and
 * must come after the last new format. SheetStyles stands apart: it finds the style run that
 * covers a cell.
 */
#include "xlsx_styles.h"

#include "number_format_parts.h"
#include "xml_out.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sdc::conv {

namespace {

constexpr uint32_t kBoldWeight = 7; // semibold and heavier show bold
// Line widths in twips: up to 1 a hairline, up to 20 thin, up to 35 medium, beyond thick. A double
// line counts by its outer line, as another reader of these files shows it.
constexpr uint32_t kHairLine = 1, kThinLine = 20, kMediumLine = 35;
// Cannot clash with a real colour, as those are masked to 24 bits before they are stored.
constexpr uint32_t kNoColour = 0xFFFFFFFFu;
constexpr uint32_t kFirstCustomCode = 164; // the workbook's own codes take the numbers below
constexpr size_t kMostCodeCharacters = 255;
constexpr int16_t kStacked = 255;

// The workbook's rotation: 0 to 90 degrees counter-clockwise, 91 to 180
// for 1 to 90 clockwise, 255 stacked; from the style's orientation and angle.
int16_t rotationOf(const host::CellStyle& s) {
    // An orientation of 1, 2 or 3 decides alone; with another value the angle below is used.
    if (s.given(kStyleFieldOrientation)) {
        switch (s.field(kStyleFieldOrientation)) {
        case 1: return 180; // top to bottom: 90 degrees clockwise
        case 2: return 90;
        case 3: return kStacked;
        default: break;
        }
    }
    if (!s.given(kStyleFieldRotation)) return 0;
    // The angle is in hundredths of a degree. The second remainder is needed because rounding can
    // reach a full turn: 35960 is 359.6 degrees, rounds to 360 and becomes 0.
    const int32_t degrees = static_cast<int32_t>(std::lround(s.field(kStyleFieldRotation) % 36000 / 100.0)) % 360;
    if (degrees <= 90) return static_cast<int16_t>(degrees);
    // Angles from 270 on are clockwise tilts: 315 degrees is 45 clockwise and gives 90 + 45 = 135.
    if (degrees >= 270) return static_cast<int16_t>(90 + (360 - degrees));
    // The workbook has no number for text lying upside down, so angles between 90 and 270 go to
    // the upright one on their side: 120 gives 90, 200 gives 180.
    return static_cast<int16_t>(degrees <= 180 ? 90 : 180);
}

// Returns an index into the line names in write: 20 twips give 2 (thin), 21 give 3 (medium), 40
// give 4 (thick).
uint8_t lineOf(uint32_t widths) {
    // The outer line's width is in the low 16 bits. When these are zero there is no line, whatever
    // the upper half holds.
    const uint32_t outer = widths & 0xFFFF;
    if (outer == 0) return 0;
    if (outer <= kHairLine) return 1;
    if (outer <= kThinLine) return 2;
    return outer <= kMediumLine ? 3 : 4;
}

void putColour(XmlOut& out, uint32_t rgb) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char text[8] = {'F', 'F'};
    // Takes the highest four bits first, so 0x1A2B3C becomes FF1A2B3C after the opaque alpha. The
    // text has no terminator, which is why it is passed on with its length.
    for (int i = 0; i < 6; ++i) text[2 + i] = kHex[rgb >> (20 - 4 * i) & 15];
    out.put("<color rgb=\"");
    out.put(std::string_view(text, 8));
    out.put("\"/>");
}

// The number of twentieths of a point as points: 220 as 11, 190 as 9.5.
void putPoints(XmlOut& out, uint32_t twips) {
    out.putNumber(twips / 20.0);
}

// Counts code points by leaving out UTF-8 continuation bytes (binary 10xxxxxx): "é" has two bytes
// and counts as one.
size_t characters(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace

// Fields the style does not give keep the defaults of XlsxFont.
XlsxFont fontOfStyle(const host::CellStyle& s) {
    XlsxFont f;
    f.name = s.font;
    if (s.given(kStyleFieldFontHeight)) f.twips = s.field(kStyleFieldFontHeight);
    f.bold = s.given(kStyleFieldWeight) && s.field(kStyleFieldWeight) >= kBoldWeight;
    f.italic = s.given(kStyleFieldPosture) && s.field(kStyleFieldPosture) != 0;
    // 2 is a double underline, and every other value except 0 counts as a single one.
    if (s.given(kStyleFieldUnderline) && s.field(kStyleFieldUnderline) != 0)
        f.underline = s.field(kStyleFieldUnderline) == 2 ? 2 : 1;
    f.strike = s.given(kStyleFieldStrikeout) && s.field(kStyleFieldStrikeout) != 0;
    if (s.given(kStyleFieldColour)) f.colour = s.field(kStyleFieldColour) & 0xFFFFFF;
    return f;
}

// Returns the code itself when it is short enough. Otherwise it tries the look's default code,
// then General for a date or time, and last a code of digits built from the parts of the original.
// replaced must not be null, as it is set on every path.
std::string fittingFormatCode(const std::string& code, ValueLook look, bool* replaced) {
    *replaced = false;
    if (characters(code) <= kMostCodeCharacters) return code;
    *replaced = true;
    if (const char* own = defaultCode(look)) return own;
    const NumberFormatParts parts = numberFormatParts(code);
    if (parts.isDateOrTime) return "General";
    return parts.digitsCode();
}

XlsxStyles::XlsxStyles() {
    // The workbook's defaults: format 0 of font 0, fills 0 and 1 (none and
    // the gray pattern every workbook holds), border 0.
    numberOf(fonts_, fontOrder_, XlsxFont{"Calibri"});
    // A border without lines and with kNoColour on all sides, just as make builds one for a style
    // without borders, so such styles share number 0.
    numberOf(borders_, borderOrder_, Border{{}, {kNoColour, kNoColour, kNoColour, kNoColour}});
    // Must be the first format added: format returns 0 for a plain cell without a style, and that
    // has to mean these defaults.
    numberOf(formats_, formatOrder_, Format{});
}

// Gives an equal item the number it already has, and a new one the next: with three items in the
// table, a new one becomes 3. order points at the keys inside the map, which stay where they are
// while a std::map grows.
template <class T>
uint32_t XlsxStyles::numberOf(std::map<T, uint32_t>& numbers, std::vector<const T*>& order, const T& item) {
    auto [at, added] = numbers.emplace(item, uint32_t(order.size()));
    if (added) order.push_back(&at->first);
    return at->second;
}

void XlsxStyles::add(const host::CellStyle& style) {
    // A later style with the same number replaces the earlier one. The format numbers remembered
    // for it must then be forgotten, or cells would go on getting the old look.
    styles_[style.fields[kStyleFieldNumber]] = style;
    formatNumbers_.forget(style.fields[kStyleFieldNumber]);
}

const host::CellStyle* XlsxStyles::style(uint32_t number) const {
    auto found = styles_.find(number);
    return found == styles_.end() ? nullptr : &found->second;
}

// Tells whether a cell without a value still has something to show: a background or a visible
// border line. A border whose width falls to no line does not count.
bool XlsxStyles::showsWhenEmpty(uint32_t number) const {
    const host::CellStyle* s = style(number);
    if (!s) return false;
    if (s->given(kStyleFieldBackground)) return true;
    // The border fields come in pairs, colour and then width, for top, bottom, left and right;
    // hence the step of 2 and the side + 1.
    for (uint32_t side = kStyleFieldBorderTop; side <= kStyleFieldBorderRight; side += 2)
        if (s->given(CellStyleField(side + 1)) && lineOf(s->fields[side + 1]) != 0) return true;
    return false;
}

uint32_t XlsxStyles::format(uint32_t style, ValueLook look) {
    return formatNumbers_.number(style, look, [&] {
        const host::CellStyle* s = this->style(style);
        // An unknown style with a plain look needs no new format. With another look make still
        // runs, without a style, to set the number code or the wrapping.
        return !s && look == ValueLook::Plain ? 0 : make(s, look);
    });
}

// Looks a number up without calling make, so the tables do not grow.
uint32_t XlsxStyles::numbered(uint32_t style, ValueLook look) const {
    return formatNumbers_.numbered(style, look);
}

// Shares the table with the fonts of cell styles, so an equal font gets the same number. It has to
// be called before write for the font to be listed.
uint32_t XlsxStyles::fontNumber(const XlsxFont& font) {
    return numberOf(fonts_, fontOrder_, font);
}

uint32_t XlsxStyles::numberFormatNumber(const host::CellStyle* style, ValueLook look) {
    // The style's own code, where it has one the workbook can read; else a
    // date or time keeps a plain ISO form.
    std::string code;
    // A wrapped look ignores the style's own code and goes on to the look's default.
    const bool ownCode = style && !style->numberFormat.empty() && look != ValueLook::Wrapped;
    if (ownCode) {
        code = style->numberFormat;
        bool replaced = false;
        const std::string fitting = fittingFormatCode(code, look, &replaced);
        if (replaced)
            notes_.push_back("a number format code of " + std::to_string(characters(code)) +
                             " characters, more than the " + std::to_string(kMostCodeCharacters) +
                             " a workbook holds, is written as \"" + fitting + "\"");
        code = fitting;
    } else if (const char* own = defaultCode(look)) {
        code = own;
    }
    // Format 0 is the workbook's built-in General, so neither this nor an empty code takes up a
    // custom number.
    if (code.empty() || code == "General") return 0;
    // The first code gets 164, the second 165. write works the numbers out again from the position
    // in codeOrder_, so that order must not change.
    auto [at, added] = codes_.emplace(code, uint32_t(kFirstCustomCode + codeOrder_.size()));
    if (added) codeOrder_.push_back(&at->first);
    return at->second;
}

uint32_t XlsxStyles::make(const host::CellStyle* style, ValueLook look) {
    // Starting from zeros matters beyond the defaults: formats are compared as a whole, and equal
    // ones have to end up with one number.
    Format f{};
    f.numberFormat = numberFormatNumber(style, look);
    f.wrap = look == ValueLook::Wrapped;
    if (style) {
        const host::CellStyle& s = *style;
        f.font = numberOf(fonts_, fontOrder_, fontOfStyle(s));
        if (s.given(kStyleFieldBackground)) {
            // Fills 0 and 1 are the two fixed ones that write puts first, so the first colour gets
            // number 2.
            auto [at, added] = fills_.emplace(s.field(kStyleFieldBackground) & 0xFFFFFF, uint32_t(2 + fillOrder_.size()));
            if (added) fillOrder_.push_back(at->first);
            f.fill = at->second;
        }
        Border b{{}, {kNoColour, kNoColour, kNoColour, kNoColour}};
        for (uint32_t side = 0; side < 4; ++side) {
            const auto colourField = CellStyleField(kStyleFieldBorderTop + 2 * side);
            const auto widthField = CellStyleField(colourField + 1);
            // A side without a visible line keeps kNoColour even if the style gives it a colour.
            // Two styles that differ only in the colour of an absent line therefore share one
            // border.
            if (!s.given(widthField) || (b.line[side] = lineOf(s.field(widthField))) == 0) continue;
            if (s.given(colourField)) b.colour[side] = s.field(colourField) & 0xFFFFFF;
        }
        f.border = numberOf(borders_, borderOrder_, b);
        // Larger values have no name in kHorizontal, which write indexes without a further check;
        // they stay 0, meaning not set. The limit of 3 below does the same for kVertical.
        if (s.given(kStyleFieldHorizontal) && s.field(kStyleFieldHorizontal) <= 5)
            f.horizontal = uint8_t(s.field(kStyleFieldHorizontal));
        if (s.given(kStyleFieldVertical) && s.field(kStyleFieldVertical) <= 3)
            f.vertical = uint8_t(s.field(kStyleFieldVertical));
        // Either the look or the style is enough to wrap the text.
        f.wrap |= s.given(kStyleFieldWrap) && s.field(kStyleFieldWrap) != 0;
        f.rotation = rotationOf(s);
        if (s.given(kStyleFieldProtection)) {
            const uint32_t bits = s.field(kStyleFieldProtection);
            // Bit 0 set means locked and bit 1 hidden: 3 is locked and hidden, 0 unlocked and
            // visible. A style without the field stays locked, as cells in a workbook are by
            // default.
            f.unlocked = (bits & 1) == 0;
            f.hidden = (bits & 2) != 0;
        }
    }
    return numberOf(formats_, formatOrder_, f);
}

void XlsxStyles::write(XmlOut& out) const {
    // The positions in these lists are the values stored in Format and Border. Entry 0 stands for
    // not set and is not read, because each use first tests for a value other than zero.
    static constexpr const char* kHorizontal[] = {nullptr, "left", "center", "right", "justify", "fill"};
    static constexpr const char* kVertical[] = {nullptr, "top", "center", "bottom"};
    static constexpr const char* kLines[] = {nullptr, "hair", "thin", "medium", "thick"};
    out.put("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
    // The element is left out altogether when the workbook has no codes of its own.
    if (!codeOrder_.empty()) {
        out.put("<numFmts count=\"");
        out.put(uint64_t(codeOrder_.size()));
        out.put("\">");
        for (size_t i = 0; i < codeOrder_.size(); ++i) {
            out.put("<numFmt numFmtId=\"");
            out.put(uint64_t(kFirstCustomCode + i));
            out.put("\" formatCode=\"");
            out.attribute(*codeOrder_[i]);
            out.put("\"/>");
        }
        out.put("</numFmts>");
    }
    out.put("<fonts count=\"");
    out.put(uint64_t(fontOrder_.size()));
    out.put("\">");
    for (const XlsxFont* f : fontOrder_) {
        out.put("<font>");
        if (f->bold) out.put("<b/>");
        if (f->italic) out.put("<i/>");
        if (f->strike) out.put("<strike/>");
        if (f->underline) out.put(f->underline == 2 ? "<u val=\"double\"/>" : "<u/>");
        if (f->position) out.put(f->position == 1 ? "<vertAlign val=\"superscript\"/>" : "<vertAlign val=\"subscript\"/>");
        out.put("<sz val=\"");
        putPoints(out, f->twips);
        out.put("\"/>");
        // A negative colour means that none was given, and the reader's default applies.
        if (f->colour >= 0) putColour(out, uint32_t(f->colour));
        if (!f->name.empty()) {
            out.put("<name val=\"");
            out.attribute(f->name);
            out.put("\"/>");
        }
        out.put("<family val=\"2\"/></font>");
    }
    out.put("</fonts><fills count=\"");
    // The count includes the two fixed fills, which are not in fillOrder_.
    out.put(uint64_t(2 + fillOrder_.size()));
    out.put("\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>");
    for (uint32_t rgb : fillOrder_) {
        // In a solid pattern the foreground colour is the one that fills the cell, so the
        // background colour of the style goes there.
        out.put("<fill><patternFill patternType=\"solid\"><fgColor rgb=\"");
        static constexpr char kHex[] = "0123456789ABCDEF";
        char text[8] = {'F', 'F'};
        for (int i = 0; i < 6; ++i) text[2 + i] = kHex[rgb >> (20 - 4 * i) & 15];
        out.put(std::string_view(text, 8));
        out.put("\"/><bgColor indexed=\"64\"/></patternFill></fill>");
    }
    out.put("</fills><borders count=\"");
    out.put(uint64_t(borderOrder_.size()));
    out.put("\">");
    for (const Border* b : borderOrder_) {
        out.put("<border>");
        // The workbook's order: left, right, top, bottom; ours: top, bottom, left, right.
        static constexpr struct {
            const char* name;
            int side;
        } kSides[] = {{"left", 2}, {"right", 3}, {"top", 0}, {"bottom", 1}};
        for (const auto& side : kSides) {
            out.put('<');
            out.put(side.name);
            // A side without a line is still written, as an empty element.
            if (const uint8_t line = b->line[side.side]) {
                out.put(" style=\"");
                out.put(kLines[line]);
                out.put("\">");
                if (b->colour[side.side] != kNoColour) putColour(out, b->colour[side.side]);
                out.put("</");
                out.put(side.name);
                out.put(">");
            } else {
                out.put("/>");
            }
        }
        out.put("<diagonal/></border>");
    }
    out.put("</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
            "</cellStyleXfs><cellXfs count=\"");
    out.put(uint64_t(formatOrder_.size()));
    out.put("\">");
    // The position in this list is the number that format handed out and the cells refer to, so no
    // entry may be left out or moved.
    for (const Format* f : formatOrder_) {
        out.put("<xf numFmtId=\"");
        out.put(uint64_t(f->numberFormat));
        out.put("\" fontId=\"");
        out.put(uint64_t(f->font));
        out.put("\" fillId=\"");
        out.put(uint64_t(f->fill));
        out.put("\" borderId=\"");
        out.put(uint64_t(f->border));
        out.put("\" xfId=\"0\"");
        // Number 0 is the default in each table, so the apply attributes are written only for
        // parts that depart from it.
        if (f->numberFormat) out.put(" applyNumberFormat=\"1\"");
        if (f->font) out.put(" applyFont=\"1\"");
        if (f->fill) out.put(" applyFill=\"1\"");
        if (f->border) out.put(" applyBorder=\"1\"");
        const bool aligned = f->horizontal || f->vertical || f->rotation || f->wrap;
        const bool guarded = f->unlocked || f->hidden;
        if (aligned) out.put(" applyAlignment=\"1\"");
        if (guarded) out.put(" applyProtection=\"1\"");
        if (!aligned && !guarded) {
            out.put("/>");
            continue;
        }
        out.put('>');
        if (aligned) {
            out.put("<alignment");
            if (f->horizontal) {
                out.put(" horizontal=\"");
                out.put(kHorizontal[f->horizontal]);
                out.put('"');
            }
            if (f->vertical) {
                out.put(" vertical=\"");
                out.put(kVertical[f->vertical]);
                out.put('"');
            }
            if (f->rotation) {
                out.put(" textRotation=\"");
                out.put(uint64_t(f->rotation));
                out.put('"');
            }
            if (f->wrap) out.put(" wrapText=\"1\"");
            out.put("/>");
        }
        if (guarded) {
            out.put("<protection");
            // Locked and not hidden are the workbook's defaults, so just the departures are
            // written.
            if (f->unlocked) out.put(" locked=\"0\"");
            if (f->hidden) out.put(" hidden=\"1\"");
            out.put("/>");
        }
        out.put("</xf>");
    }
    out.put("</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
            "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>");
}

// Sorts the runs by column and then by first row, as find needs them. Columns from 16384 on do not
// exist in a workbook, and their runs are dropped.
SheetStyles::SheetStyles(const std::vector<host::StyleRun>& runs) {
    constexpr uint32_t kColumns = 16384;
    for (const host::StyleRun& run : runs) {
        if (run.column >= kColumns) continue;
        if (run.column >= byColumn_.size()) byColumn_.resize(run.column + 1);
        byColumn_[run.column].push_back(run);
    }
    for (uint32_t column = 0; column < byColumn_.size(); ++column) {
        auto& list = byColumn_[column];
        if (list.empty()) continue;
        // Filled in ascending order, with just the columns that have runs.
        columns_.push_back(column);
        // Runs that start at the same row keep their given order, and find then settles on the
        // last of them.
        std::stable_sort(list.begin(), list.end(),
                         [](const host::StyleRun& a, const host::StyleRun& b) { return a.first < b.first; });
    }
    cursor_.assign(byColumn_.size(), 0);
}

// column must be below the size of byColumn_, such as one listed in columns_. The call moves
// cursor_ although it is const, so one object must not be searched from several threads at once.
const host::StyleRun* SheetStyles::find(uint32_t column, uint32_t row) const {
    const auto& runs = byColumn_[column];
    if (runs.empty()) return nullptr;
    // The run found last is remembered for each column, so asking for rows in ascending order
    // walks the list once instead of searching it anew.
    size_t& i = cursor_[column];
    if (i >= runs.size() || runs[i].first > row) { // a row before the last one asked: halve
        // With runs 0-4 and 10-19 and the cursor on the second, row 3 lies before it. upper_bound
        // returns index 1, and the run before that, 0, is taken.
        auto after = std::upper_bound(runs.begin(), runs.end(), row,
                                      [](uint32_t r, const host::StyleRun& run) { return r < run.first; });
        // A row before the first run also gets 0; the check at the end then finds that the run
        // starts later and returns null.
        i = after == runs.begin() ? 0 : size_t(after - runs.begin()) - 1;
    }
    while (i + 1 < runs.size() && runs[i + 1].first <= row) ++i;
    // This is the last run to start at or before the row, if there is one. With the runs above,
    // row 7 arrives at 0-4, which ends too early, so the gap gives null.
    const host::StyleRun& run = runs[i];
    return run.first <= row && row <= run.last ? &run : nullptr;
}

} // namespace sdc::conv
