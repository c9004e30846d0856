// The document's cell styles as a workbook's cell formats: one format per
// style and kind of value (a date in a style needs the style's look and a
// date's number format), numbered as sheets first need them, with their
// fonts, fills, borders and number formats shared; written as styles.xml
// once every sheet is done. And where each style lies in a sheet.
#pragma once

#include "style_look_numbers.h"
#include "value_look.h"

#include "host/sinks/grid_sink.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace sdc::conv {

class XmlOut;

// A font as a workbook's fonts tell one from another.
struct XlsxFont {
    std::string name;     // empty: the workbook's default
    uint32_t twips = 220; // 11 pt
    bool bold = false, italic = false, strike = false;
    uint8_t underline = 0;     // 0 none, 1 single, 2 double
    uint8_t position = 0;      // 0 normal, 1 superscript, 2 subscript
    int64_t colour = -1;       // 0xRRGGBB, or -1 for automatic
    int16_t escapement = 0;    // percent of the height above the line (below: negative); 101, -101 automatic
    uint8_t proportion = 100;  // of a raised or lowered text: its size, percent of the height
    auto key() const {
        return std::tie(name, twips, bold, italic, strike, underline, position, colour, escapement, proportion);
    }
    bool operator<(const XlsxFont& o) const { return key() < o.key(); }
};

// The font a style gives its cells.
XlsxFont fontOfStyle(const host::CellStyle& style);

class XlsxStyles {
public:
    XlsxStyles();

    void add(const host::CellStyle& style);
    const host::CellStyle* style(uint32_t number) const;
    // The format of cells of this style and look, numbered the first time
    // it is asked for; 0 (the workbook's default) for a plain value of a
    // style not described.
    uint32_t format(uint32_t style, ValueLook look);
    // The format already numbered for it (format() was called for it
    // before): for helper threads, which only look up.
    uint32_t numbered(uint32_t style, ValueLook look) const;
    // Whether cells of the style show something without a value: a fill or a border.
    bool showsWhenEmpty(uint32_t style) const;
    // A font of the workbook's list, for the runs of a rich text.
    uint32_t fontNumber(const XlsxFont& font);

    // styles.xml.
    void write(XmlOut& out) const;
    // What could not be kept as it was, for the user.
    const std::vector<std::string>& notes() const { return notes_; }

private:
    struct Format {
        uint32_t numberFormat, font, fill, border;
        uint8_t horizontal, vertical;
        int16_t rotation; // the workbook's: 0-180, 255 stacked
        bool wrap, unlocked, hidden;
        auto key() const {
            return std::tie(numberFormat, font, fill, border, horizontal, vertical, rotation, wrap, unlocked, hidden);
        }
        bool operator<(const Format& o) const { return key() < o.key(); }
    };
    struct Border {
        uint8_t line[4];     // top, bottom, left, right: 0 none, 1 hair, 2 thin, 3 medium, 4 thick
        uint32_t colour[4];  // 0xRRGGBB, or kNoColour
        auto key() const { return std::tie(line[0], line[1], line[2], line[3], colour[0], colour[1], colour[2], colour[3]); }
        bool operator<(const Border& o) const { return key() < o.key(); }
    };
    uint32_t make(const host::CellStyle* style, ValueLook look);
    uint32_t numberFormatNumber(const host::CellStyle* style, ValueLook look);
    template <class T>
    static uint32_t numberOf(std::map<T, uint32_t>& numbers, std::vector<const T*>& order, const T& item);

    std::unordered_map<uint32_t, host::CellStyle> styles_;
    StyleLookNumbers formatNumbers_;
    std::map<std::string, uint32_t> codes_;           // number format code -> its number (164 on)
    std::vector<const std::string*> codeOrder_;
    std::map<XlsxFont, uint32_t> fonts_;
    std::vector<const XlsxFont*> fontOrder_;
    std::map<uint32_t, uint32_t> fills_; // solid colour -> fill number (2 on)
    std::vector<uint32_t> fillOrder_;
    std::map<Border, uint32_t> borders_;
    std::vector<const Border*> borderOrder_;
    std::map<Format, uint32_t> formats_;
    std::vector<const Format*> formatOrder_;
    std::vector<std::string> notes_;
};

// The style of each cell of one sheet, from its style runs. Rows are asked
// for in ascending order, so each column keeps the place of its last run.
// One per thread that reads the sheet.
class SheetStyles {
public:
    static constexpr uint32_t kDefault = 0xFFFE; // the default style: cells outside every run
    explicit SheetStyles(const std::vector<host::StyleRun>& runs);
    uint32_t at(uint32_t column, uint32_t row) const {
        if (column >= byColumn_.size()) return kDefault;
        const host::StyleRun* run = find(column, row);
        return run ? run->style : kDefault;
    }
    // The runs that cover the row, column by column.
    template <class Visit>
    void forEachRunAt(uint32_t row, Visit&& visit) const {
        for (uint32_t column : columns_)
            if (const host::StyleRun* run = find(column, row)) visit(column, *run);
    }

private:
    const host::StyleRun* find(uint32_t column, uint32_t row) const;
    std::vector<std::vector<host::StyleRun>> byColumn_;
    std::vector<uint32_t> columns_;        // those with runs
    mutable std::vector<size_t> cursor_;   // per column: the run of the row asked last
};

// A number format code a workbook can hold: the code itself when it is at
// most 255 characters, else one that shows the same digits (with its
// thousands separator, decimals, percent or exponent), or for a date or
// time the look's own; *replaced says which.
std::string fittingFormatCode(const std::string& code, ValueLook look, bool* replaced);

} // namespace sdc::conv
