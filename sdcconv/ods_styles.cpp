/*
 * Turns cell styles, text fonts and column and row sizes into the font faces and automatic styles
 * of an ODF spreadsheet. Source styles go in through add(); format() and textStyle() then hand out
 * numbers on demand, building a style's XML the first time and sharing one number between equal
 * results. Number formats are cached by their code and cell styles refer to them by name. The two
 * write methods emit what has been gathered up to then, so they belong after the last request for
 * a style.
 */
#include "ods_styles.h"

#include "xml_out.h"

#include "host/values/values.h"

#include <cmath>

namespace sdc::conv {

namespace {

constexpr uint32_t kHairLine = 1;

std::string hexColour(uint32_t rgb) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s = "#";
    // Takes four bits at a time from the top of the 24: 0x1A2B3C gives "#1a2b3c". Bits above the
    // 24 are ignored.
    for (int i = 0; i < 6; ++i) s += kHex[rgb >> (20 - 4 * i) & 15];
    return s;
}

std::string decimal(double value) {
    char text[host::kValueTextSize];
    return std::string(text, host::formatNumber(text, value));
}

// A point is 20 twips, so 210 twips are 10.5 points.
std::string points(uint32_t twips) {
    return decimal(twips / 20.0) + "pt";
}

// A value for an attribute, escaped.
std::string attributeText(std::string_view text) {
    std::string out;
    // Control characters, tabs and line breaks included, are dropped. The cast matters where char
    // is signed: without it the bytes of UTF-8 letters would compare as negative and be lost too.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (static_cast<unsigned char>(c) >= 0x20) out += c;
        }
    }
    return out;
}

// The font family as CSS names it: in apostrophes where it has blanks.
std::string fontFamily(const std::string& name) {
    if (name.find_first_of(" ,") == std::string::npos) return name;
    std::string out = "'";
    for (char c : name) out += c == '\'' ? std::string("\\'") : std::string(1, c);
    return out + "'";
}

// The attribute value for one side's border, or an empty string when no width is given or the
// outer line is 0. A missing colour becomes black.
std::string border(const host::CellStyle& s, CellStyleField colourField) {
    // Relies on the order of the field enum: each side's width stands directly after its colour.
    const auto widthField = CellStyleField(colourField + 1);
    if (!s.given(widthField)) return {};
    const uint32_t widths = s.field(widthField);
    // The outer line's twips are in the low half, the inner line's in the high half. 0x000F000F is
    // two lines of 15, and with a gap as wide as the larger one that makes 45 twips, a double
    // border of 2.25pt.
    const uint32_t outer = widths & 0xFFFF, inner = widths >> 16;
    if (outer == 0) return {};
    const std::string colour = s.given(colourField) ? hexColour(s.field(colourField) & 0xFFFFFF) : "#000000";
    if (inner != 0) // a double line: both lines and the room between them
        return points(outer + inner + std::max(outer, inner)) + " double " + colour;
    return points(outer <= kHairLine ? 1 : outer) + " solid " + colour;
}

} // namespace

std::string odsLength(uint32_t twips) {
    // Rounded to four decimals of an inch: 1000 twips are 0.69444 inches and come out as 0.6944in.
    // The floating constants keep the division from being done in integers.
    return decimal(std::round(twips * 10000.0 / 1440.0) / 10000.0) + "in";
}

void OdsStyles::add(const host::CellStyle& style) {
    // A later description under the same number replaces the earlier one. Cell styles already
    // built stay in cellStyles_, so numbers handed out before keep their meaning.
    styles_[style.fields[kStyleFieldNumber]] = style;
    cellStyleNumbers_.forget(style.fields[kStyleFieldNumber]);
}

// The pointer stays good while other styles are added, since an unordered_map does not move its
// elements, but add() with the same number overwrites what it points to.
const host::CellStyle* OdsStyles::style(uint32_t number) const {
    auto found = styles_.find(number);
    return found == styles_.end() ? nullptr : &found->second;
}

bool OdsStyles::showsWhenEmpty(uint32_t number) const {
    const host::CellStyle* s = style(number);
    if (!s) return false;
    if (s->given(kStyleFieldBackground)) return true;
    // Steps by two over the colour fields, so the four sides must lie in one run of colour and
    // width pairs from top to right.
    for (uint32_t side = kStyleFieldBorderTop; side <= kStyleFieldBorderRight; side += 2)
        if (!border(*s, CellStyleField(side)).empty()) return true;
    return false;
}

uint32_t OdsStyles::format(uint32_t style, ValueLook look) {
    return cellStyleNumbers_.number(style, look, [&] {
        const host::CellStyle* s = this->style(style);
        // An undescribed style still gets a cell style for a look other than Plain, because the
        // look alone may call for a number format or wrapping.
        return !s && look == ValueLook::Plain ? 0 : make(s, look);
    });
}

uint32_t OdsStyles::numbered(uint32_t style, ValueLook look) const {
    return cellStyleNumbers_.numbered(style, look);
}

// Gives the name of the number style and sets the value type. An empty name with type Float means
// no number style is needed, as for General.
std::string OdsStyles::dataStyle(const host::CellStyle* style, ValueLook look, OdsValueType* type) {
    *type = OdsValueType::Float;
    std::string code;
    // The style's own code wins over the look's default, except for wrapped text, where it is
    // passed over.
    if (style && !style->numberFormat.empty() && look != ValueLook::Wrapped)
        code = style->numberFormat;
    else if (const char* own = defaultCode(look))
        code = own;
    if (code.empty() || code == "General") return {};
    // Keyed by the code itself, so cell styles with the same format share one number style, and
    // the note on an approximated code is made once.
    auto found = dataStyles_.find(code);
    if (found == dataStyles_.end()) {
        // Entries are never removed, so the size plus one is a fresh number: the first code
        // becomes N1, and its mapped sections N1P0, N1P1 and so on.
        const std::string name = "N" + std::to_string(dataStyles_.size() + 1);
        OdsNumberStyle made = odsNumberStyle(name, code);
        if (made.approximated)
            notes_.push_back("the number format \"" + code + "\" has parts no ODF number style holds; its cells show "
                             "the rest");
        found = dataStyles_.emplace(code, DataStyle{name, std::move(made.xml), made.valueType}).first;
    }
    *type = found->second.type;
    return found->second.name;
}

// Gathers cell, paragraph and text properties in three strings, since ODF wants each kind in its
// own element, then joins them into one style and returns the number of an equal style if there is
// one. With no source style, only the look's number format and wrapping count.
uint32_t OdsStyles::make(const host::CellStyle* style, ValueLook look) {
    OdsValueType type = OdsValueType::Float;
    const std::string data = dataStyle(style, look, &type);
    std::string cell, paragraph, text;
    bool wrap = look == ValueLook::Wrapped;
    if (style) {
        const host::CellStyle& s = *style;
        if (s.given(kStyleFieldBackground))
            cell += " fo:background-color=\"" + hexColour(s.field(kStyleFieldBackground) & 0xFFFFFF) + "\"";
        static constexpr struct {
            CellStyleField field;
            const char* side;
        } kSides[] = {{kStyleFieldBorderTop, "top"},
                      {kStyleFieldBorderBottom, "bottom"},
                      {kStyleFieldBorderLeft, "left"},
                      {kStyleFieldBorderRight, "right"}};
        for (const auto& side : kSides)
            if (const std::string line = border(s, side.field); !line.empty())
                cell += std::string(" fo:border-") + side.side + "=\"" + line + "\"";
        wrap |= s.given(kStyleFieldWrap) && s.field(kStyleFieldWrap) != 0;
        // The range check also guards the index into kVertical, whose entry 0 is null.
        if (s.given(kStyleFieldVertical) && s.field(kStyleFieldVertical) >= 1 && s.field(kStyleFieldVertical) <= 3) {
            static constexpr const char* kVertical[] = {nullptr, "top", "middle", "bottom"};
            cell += std::string(" style:vertical-align=\"") + kVertical[s.field(kStyleFieldVertical)] + "\"";
        }
        // Orientation first: stacked letters, or a quarter turn either way;
        // else the angle, counter-clockwise.
        const uint32_t orientation = s.given(kStyleFieldOrientation) ? s.field(kStyleFieldOrientation) : 0;
        // The free angle is in hundredths of a degree and taken modulo a full turn, then rounded
        // to whole degrees: 4550 becomes 46. The last modulo catches rounding up to a full turn,
        // as 35960 gives 360 and so 0.
        if (orientation == 3) cell += " style:direction=\"ttb\"";
        else if (orientation == 1) cell += " style:rotation-angle=\"270\"";
        else if (orientation == 2) cell += " style:rotation-angle=\"90\"";
        else if (s.given(kStyleFieldRotation) && s.field(kStyleFieldRotation) % 36000 != 0)
            cell += " style:rotation-angle=\"" +
                    std::to_string(std::lround(s.field(kStyleFieldRotation) % 36000 / 100.0) % 360) + "\"";
        if (s.given(kStyleFieldProtection)) {
            const uint32_t bits = s.field(kStyleFieldProtection);
            // Bit 4 outranks the two lower ones: 3 gives "protected formula-hidden", but 6 gives
            // "hidden-and-protected". Bit 8 is independent and keeps the content from being
            // printed.
            const char* protect = (bits & 4) ? "hidden-and-protected"
                                  : (bits & 1) && (bits & 2) ? "protected formula-hidden"
                                  : (bits & 1)               ? "protected"
                                  : (bits & 2)               ? "formula-hidden"
                                                             : "none";
            cell += std::string(" style:cell-protect=\"") + protect + "\"";
            if (bits & 8) cell += " style:print-content=\"false\"";
        }
        if (s.given(kStyleFieldHorizontal)) {
            static constexpr const char* kAlign[] = {nullptr, "start", "center", "end", "justify"};
            const uint32_t h = s.field(kStyleFieldHorizontal);
            // Values 1 to 4 index kAlign and 5 repeats the content across the cell; other values
            // write nothing, which leaves the alignment to the parent style.
            if (h >= 1 && h <= 4) {
                // Without this the application may align by the type of the value and disregard
                // the paragraph's fo:text-align.
                cell += " style:text-align-source=\"fix\"";
                paragraph = std::string(" fo:text-align=\"") + kAlign[h] + "\"";
            } else if (h == 5) {
                cell += " style:repeat-content=\"true\"";
            }
        }
        const XlsxFont f = fontOfStyle(s);
        if (!f.name.empty()) {
            fonts_.insert(f.name);
            text += " style:font-name=\"" + attributeText(f.name) + "\"";
        }
        // Tested on the field, not on the font, so a style that gives no height inherits the size
        // of Default.
        if (s.given(kStyleFieldFontHeight)) text += " fo:font-size=\"" + points(f.twips) + "\"";
        if (f.bold) text += " fo:font-weight=\"bold\"";
        if (s.given(kStyleFieldPosture) && s.field(kStyleFieldPosture) != 0)
            text += s.field(kStyleFieldPosture) == 1 ? " fo:font-style=\"oblique\"" : " fo:font-style=\"italic\"";
        if (s.given(kStyleFieldUnderline) && s.field(kStyleFieldUnderline) != 0) {
            const uint32_t u = s.field(kStyleFieldUnderline);
            text += std::string(" style:text-underline-style=\"") + (u == 3 ? "dotted" : "solid") +
                    "\" style:text-underline-width=\"auto\" style:text-underline-color=\"font-color\"";
            if (u == 2) text += " style:text-underline-type=\"double\"";
        }
        if (f.strike) {
            text += " style:text-line-through-style=\"solid\"";
            // The font tells just whether there is a strike; the field is read again to tell a
            // double line, 2, from a single one.
            if (s.field(kStyleFieldStrikeout) == 2) text += " style:text-line-through-type=\"double\"";
        }
        if (f.colour >= 0) text += " fo:color=\"" + hexColour(uint32_t(f.colour)) + "\"";
    }
    if (wrap) cell += " fo:wrap-option=\"wrap\"";
    // The "#" holds the place of the number, which must stay out of the text: two equal styles
    // would otherwise differ by their names and never be found equal.
    std::string xml = "<style:style style:name=\"ce#\" style:family=\"table-cell\" style:parent-style-name=\"Default\"";
    if (!data.empty()) xml += " style:data-style-name=\"" + data + "\"";
    xml += ">";
    if (!cell.empty()) xml += "<style:table-cell-properties" + cell + "/>";
    if (!paragraph.empty()) xml += "<style:paragraph-properties" + paragraph + "/>";
    if (!text.empty()) xml += "<style:text-properties" + text + "/>";
    xml += "</style:style>";
    // The number offered is taken up if the text is new; otherwise the earlier number comes back.
    // Different source styles that look the same thus share one.
    auto [at, added] = cellStyles_.emplace(std::move(xml), uint32_t(cellStyleOrder_.size() + 1));
    if (added) {
        // Pointing at the key avoids a second copy of the XML. Keys of a std::map stay where they
        // are as others are added.
        cellStyleOrder_.push_back(&at->first);
        // Indexed by the number itself, so entry 0, the number for no style, stays Float. Equal
        // XML names the same number style, so the type stored first also holds for later finds.
        if (types_.size() <= at->second) types_.resize(at->second + 1, OdsValueType::Float);
        types_[at->second] = type;
    }
    return at->second;
}

uint32_t OdsStyles::textStyle(const XlsxFont& font) {
    auto [at, added] = textStyles_.emplace(font, uint32_t(textStyles_.size() + 1));
    // The face must be recorded here too, or writeFontFaces would leave undeclared a font used
    // only in pieces of text.
    if (added && !font.name.empty()) fonts_.insert(font.name);
    return at->second;
}

// Returns 0 for a font that textStyle() has not numbered yet, and makes nothing.
uint32_t OdsStyles::textStyleNumbered(const XlsxFont& font) const {
    auto found = textStyles_.find(font);
    return found == textStyles_.end() ? 0 : found->second;
}

void OdsStyles::writeFontFaces(XmlOut& out) const {
    out.put("<office:font-face-decls>");
    for (const std::string& name : fonts_) {
        out.put("<style:font-face style:name=\"");
        out.attribute(name);
        out.put("\" svg:font-family=\"");
        // The face is declared under its plain name, the one the styles refer to, while the family
        // takes the CSS form.
        out.attribute(fontFamily(name));
        out.put("\"/>");
    }
    out.put("</office:font-face-decls>");
}

void OdsStyles::writeAutomaticStyles(XmlOut& out) const {
    out.put("<office:automatic-styles>");
    // The twips are part of the name, so a sheet can name its column style from the width alone:
    // 720 twips are co720. The set holds each width once.
    for (uint32_t twips : widths_) {
        out.put("<style:style style:name=\"co");
        out.put(uint64_t(twips));
        out.put("\" style:family=\"table-column\"><style:table-column-properties style:column-width=\"");
        out.put(odsLength(twips));
        out.put("\"/></style:style>");
    }
    for (uint32_t twips : heights_) {
        out.put("<style:style style:name=\"ro");
        out.put(uint64_t(twips));
        out.put("\" style:family=\"table-row\"><style:table-row-properties style:row-height=\"");
        out.put(odsLength(twips));
        out.put("\" style:use-optimal-row-height=\"false\"/></style:style>");
    }
    out.put("<style:style style:name=\"ta1\" style:family=\"table\" style:master-page-name=\"Default\">"
            "<style:table-properties table:display=\"true\"/></style:style>");
    // These come out in the order of their codes, not of their numbers; references go by name, so
    // the order is free.
    for (const auto& [code, data] : dataStyles_) out.put(data.xml);
    for (const auto& [f, number] : textStyles_) {
        out.put("<style:style style:name=\"T");
        out.put(uint64_t(number));
        out.put("\" style:family=\"text\"><style:text-properties");
        if (!f.name.empty()) {
            out.put(" style:font-name=\"");
            out.attribute(f.name);
            out.put('"');
        }
        out.put(" fo:font-size=\"");
        out.put(points(f.twips));
        // Weight and posture are written even when normal, so that a plain piece in a bold or
        // italic cell does not inherit the cell's look. Both strings begin with the quote that
        // closes the font size.
        out.put(f.bold ? "\" fo:font-weight=\"bold\"" : "\" fo:font-weight=\"normal\"");
        out.put(f.italic ? " fo:font-style=\"italic\"" : " fo:font-style=\"normal\"");
        if (f.underline)
            out.put(f.underline == 2 ? " style:text-underline-style=\"solid\" style:text-underline-type=\"double\""
                                     : " style:text-underline-style=\"solid\"");
        if (f.strike) out.put(" style:text-line-through-style=\"solid\"");
        if (f.colour >= 0) {
            out.put(" fo:color=\"");
            out.put(hexColour(uint32_t(f.colour)));
            out.put('"');
        }
        if (f.position) {
            // Raised or lowered by its percent of the height, or as far as the font says (super, sub).
            const int escapement = f.escapement;
            // The first value is the shift, the second the height of the letters in percent. A
            // shift of 33 with a proportion of 58 gives "33% 58%"; 101 and -101 stand for the
            // automatic shifts and give "super 58%" and "sub 58%".
            out.put(" style:text-position=\"");
            out.put(escapement == 101 ? "super" : escapement == -101 ? "sub" : std::to_string(escapement) + "%");
            out.put(' ');
            out.put(uint64_t(f.proportion));
            out.put("%\"");
        }
        out.put("/></style:style>");
    }
    // Runs in the order the numbers were given, so entry i is style i + 1, the number make()
    // returned for it.
    for (size_t i = 0; i < cellStyleOrder_.size(); ++i) {
        // The name was left open until the number was known.
        const std::string& xml = *cellStyleOrder_[i];
        // The first "#" is the one in the name, which comes before any property, so the "#" of a
        // colour further on is left alone. The first entry's "ce#" becomes "ce1".
        const size_t mark = xml.find('#');
        out.put(std::string_view(xml).substr(0, mark));
        out.put(uint64_t(i) + 1);
        out.put(std::string_view(xml).substr(mark + 1));
    }
    out.put("</office:automatic-styles>");
}

} // namespace sdc::conv
