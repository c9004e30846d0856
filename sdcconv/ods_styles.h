// The document's cell styles as an ODF spreadsheet's automatic styles: a
// cell style per style and kind of value (see ValueLook), numbered as
// sheets first need them, each with its number style, font, fill,
// alignment, wrap, rotation, borders and protection; the font faces they
// name; and the column and row styles of the widths and heights the sheets
// use. Written into content.xml once every sheet is done.
#pragma once

#include "ods_number_styles.h"
#include "style_look_numbers.h"
#include "xlsx_styles.h"

#include "host/sinks/grid_sink.h"

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace sdc::conv {

class XmlOut;

class OdsStyles {
public:
    void add(const host::CellStyle& style);
    const host::CellStyle* style(uint32_t number) const;
    // The cell style of cells of this style and look, "ce" and the number
    // (from 1), numbered the first time it is asked for; 0 for none (a
    // plain value of a style not described).
    uint32_t format(uint32_t style, ValueLook look);
    // The number already given it: for helper threads, which only look up.
    uint32_t numbered(uint32_t style, ValueLook look) const;
    // What a number of that cell style is: a percentage, a currency, a float.
    OdsValueType numberType(uint32_t format) const { return format < types_.size() ? types_[format] : OdsValueType::Float; }
    bool showsWhenEmpty(uint32_t style) const;

    // The text style of a piece of a text of several looks, "T" and the
    // number (from 1), made the first time; numbered looks one up.
    uint32_t textStyle(const XlsxFont& font);
    uint32_t textStyleNumbered(const XlsxFont& font) const;

    // Column and row styles, "co" and "ro" and the twips.
    void useColumnWidth(uint32_t twips) { widths_.insert(twips); }
    void useRowHeight(uint32_t twips) { heights_.insert(twips); }

    void writeFontFaces(XmlOut& out) const;
    void writeAutomaticStyles(XmlOut& out) const;
    // What could not be kept as it was, for the user.
    const std::vector<std::string>& notes() const { return notes_; }

private:
    uint32_t make(const host::CellStyle* style, ValueLook look);
    std::string dataStyle(const host::CellStyle* style, ValueLook look, OdsValueType* type);

    std::unordered_map<uint32_t, host::CellStyle> styles_;
    StyleLookNumbers cellStyleNumbers_;
    std::map<std::string, uint32_t> cellStyles_;      // properties -> number
    std::vector<const std::string*> cellStyleOrder_;
    std::vector<OdsValueType> types_;                 // by cell style number
    struct DataStyle {
        std::string name, xml;
        OdsValueType type;
    };
    std::map<std::string, DataStyle> dataStyles_; // code -> its styles
    std::map<XlsxFont, uint32_t> textStyles_;
    std::set<std::string> fonts_;
    std::set<uint32_t> widths_, heights_;
    std::vector<std::string> notes_;
};

// A length in twips as ODF writes one: "0.5in" is 720 twips.
std::string odsLength(uint32_t twips);

} // namespace sdc::conv
