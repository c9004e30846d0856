/*
 * Turns sheets handed over one at a time into an OpenDocument spreadsheet package. ODF wants the
 * automatic styles ahead of the tables, but they are complete only after the last sheet, so
 * sheetDone deflates the table XML into a spill and finish joins it into content.xml behind the
 * styles. The summary has to come before the sheets, since it sets the date base and the sheet
 * names they use. Within a sheet, styles are numbered first; then RowWriter objects, on several
 * threads where the sheet allows, merge cells, styled empty cells, annotations and merged areas
 * into rows. Their counts end up in the writer, where note() turns them into messages.
 */
#include "ods_writer.h"

#include "merged_areas.h"
#include "part_stretches.h"
#include "rich_text.h"
#include "sheet_rows.h"
#include "sheet_style_numbering.h"
#include "xml_element.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <tuple>

namespace sdc::conv {

namespace {

// Both limits are indexes from 0, so the counts are one more: 16384 columns and 1048576 rows. Code
// that needs a count adds the 1 itself.
constexpr uint32_t kLastColumn = 16383;
constexpr uint32_t kLastRow = 1048575;
// As in a workbook: a few bytes of style runs may fill millions of cells.
constexpr uint64_t kMostStyledEmptyCells = 1 << 20;
// What the document keeps of each sheet until it closes: its names.
constexpr uint64_t kBytesPerSheet = 256;
// Written twice, as the mimetype entry and as the manifest's entry for the root, and the two have
// to agree.
constexpr const char* kMediaType = "application/vnd.oasis.opendocument.spreadsheet";
constexpr const char* kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// Starts with a blank because it is put straight after the name of a root element, and ends
// without '>' so that the caller closes the tag.
constexpr const char* kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:chart=\"urn:oasis:names:tc:opendocument:xmlns:chart:1.0\""
    " xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\""
    " office:version=\"1.3\"";

// A time by a pattern of its hours, minutes and seconds, its hours counting
// on past a day, the thousandths after the seconds where it has any, then
// End where there is one. One instantiation for each use, as the cell is
// written: no test of End is left in it.
template <char End>
void putHours(XmlOut& out, double days, const char* pattern) {
    // Rounding to whole milliseconds comes before the split, so that a carry reaches the seconds
    // and minutes: 59.9996 seconds become 60000 ms and are written as one minute, not as 59
    // seconds and 1000 thousandths.
    int64_t ms = std::llround(days * 86400000.0);
    // The sign stands before the whole pattern, as in -PT01H00M00S, and the divisions below then
    // work on a positive number.
    if (ms < 0) {
        out.put('-');
        ms = -ms;
    }
    char text[48];
    const int64_t seconds = ms / 1000, fraction = ms % 1000;
    int n = std::snprintf(text, sizeof text, pattern, static_cast<long long>(seconds / 3600),
                          static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    // The zeros at the end go: 500 ms is first written as .500 and cut to .5. The loop stops at a
    // digit of the fraction, which is not 0 here.
    if (fraction) {
        n += std::snprintf(text + n, sizeof text - size_t(n), ".%03lld", static_cast<long long>(fraction));
        while (text[n - 1] == '0') --n;
    }
    // Overwrites the null that snprintf left. The text goes out with its length, so it needs no
    // terminator.
    if constexpr (End != 0) text[n++] = End;
    out.put(std::string_view(text, size_t(n)));
}

// A time as an ODF duration: PT28H05M06S.
void putDuration(XmlOut& out, double days) {
    putHours<'S'>(out, days, "PT%02lldH%02lldM%02lld");
}

// A time as a clock shows it: 28:05:06.
void putClock(XmlOut& out, double days) {
    putHours<0>(out, days, "%02lld:%02lld:%02lld");
}

// A text as paragraphs, one per line, its pieces in spans of their text
// styles; tabs, and blanks that ODF would fold (at a line's start, or after
// another), as their elements.
class Paragraphs {
public:
    // The first paragraph opens here and end() closes the last one, so an empty text still gives
    // one empty paragraph, and end() has to follow the last piece.
    explicit Paragraphs(XmlOut& out) : out_(out) { out_.put("<text:p>"); }

    // A piece of the text in text style span (0: the cell's own look).
    void piece(std::string_view text, uint32_t span) {
        span_ = span;
        // The characters from run to i are plain ones seen but not yet written. Ordinary
        // characters just move i on, and plain() writes them in one go when something special or
        // the end of the piece comes.
        size_t i = 0, run = 0;
        auto plain = [&](size_t end) {
            if (end <= run) return;
            open();
            out_.text(text.substr(run, end - run));
        };
        while (i < text.size()) {
            const char c = text[i];
            if (c == '\n' || c == '\r') {
                // What waits belongs to the old paragraph, so it goes out first; then the span is
                // closed, as a span may not reach over the end of its paragraph. The next content
                // opens it again. A "\r\n" is taken as one break, a lone '\r' or '\n' as one too.
                plain(i);
                close();
                out_.put("</text:p><text:p>");
                i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
                run = i;
                lineStart_ = true;
            } else if (c == '\t') {
                plain(i);
                open();
                out_.put("<text:tab/>");
                run = ++i;
                lineStart_ = false;
            } else if (c == ' ' && (lineStart_ || (i + 1 < text.size() && text[i + 1] == ' '))) {
                plain(i);
                open();
                size_t end = i;
                while (end < text.size() && text[end] == ' ') ++end;
                // For "a   b" there are 3 blanks: one is written as itself and the other 2 as a
                // text:s with the count 2. At the start of a line all of them become text:s, since
                // a plain one there would be folded away. A single blank inside a line never gets
                // here and stays plain text.
                size_t blanks = end - i;
                if (!lineStart_) { // the first of them stays a blank
                    out_.put(' ');
                    --blanks;
                }
                if (blanks == 1) out_.put("<text:s/>");
                else if (blanks > 1) {
                    out_.put("<text:s text:c=\"");
                    out_.put(uint64_t(blanks));
                    out_.put("\"/>");
                }
                i = run = end;
                lineStart_ = false;
            } else {
                ++i;
                lineStart_ = false;
            }
        }
        plain(i);
        close();
    }
    void end() { out_.put("</text:p>"); }

private:
    // Called before each output but opens a span just once, and none for span 0. Opening this late
    // keeps empty spans out of a piece that is empty or holds nothing but line breaks.
    void open() {
        if (open_ || span_ == 0) return;
        out_.put("<text:span text:style-name=\"T");
        out_.put(uint64_t(span_));
        out_.put("\">");
        open_ = true;
    }
    void close() {
        if (!open_) return;
        out_.put("</text:span>");
        open_ = false;
    }

    XmlOut& out_;
    uint32_t span_ = 0;
    // lineStart_ lasts from one piece to the next, so a piece that goes on in the middle of a line
    // does not have its first blank treated as a line's start.
    bool open_ = false, lineStart_ = true;
};

// A cell's annotation: its author, and its text as paragraphs.
void annotation(XmlOut& out, const OdsCellNote& note) {
    out.put("<office:annotation>");
    if (!note.author.empty()) {
        out.put("<dc:creator>");
        out.text(note.author);
        out.put("</dc:creator>");
    }
    Paragraphs paragraphs(out);
    paragraphs.piece(note.text, 0);
    paragraphs.end();
    out.put("</office:annotation>");
}

// Writes the rows of one sheet, or of a stretch of them; one per thread.
class RowWriter {
public:
    // The sheet, styles, renames, merges and notes are held by reference, so they have to outlive
    // the writer. The merges must be sorted by first row and the notes by row and column, because
    // both are searched by halves.
    RowWriter(const host::Sheet& sheet, const OdsStyles& styles, const SheetRenames& renames,
              const std::vector<host::MergedRange>& merges, std::span<const OdsCellNote> notes, int64_t dateBase,
              uint32_t firstRow)
        : sheet_(sheet), styles_(styles), renames_(renames), cellStyles_(sheet.styleRuns), heights_(sheet.rowHeights),
          merges_(merges), notes_(notes), dateBase_(dateBase) {
        // The merged areas that reach into the first row from above.
        next_ = size_t(std::partition_point(merges_.begin(), merges_.end(),
                                            [&](const host::MergedRange& m) { return m.firstRow < firstRow; }) -
                       merges_.begin());
        // A stretch may begin inside an area. With an area over rows 98 to 102 and a stretch from
        // row 100, the area is opened here, so that row 100 gets covered cells; next_ then stands
        // at the first area that starts at row 100 or below.
        for (size_t i = 0; i < next_; ++i)
            if (merges_[i].lastRow >= firstRow) open(&merges_[i]);
    }

    // How many styled empty cells this writer may still add. The caller lowers it before the first
    // row; left as it is, there is no limit, which suits the case where the caller has already
    // found that the cells fit.
    uint64_t styledEmptyRoom = UINT64_MAX;
    uint64_t styledEmpty = 0, notNumbers = 0;
    bool styledEmptyLeftOut = false;

    // Rows have to come in rising order, because next_ and active_ move only downwards, and the
    // cells of a row by column. The slots are gathered from three sources in column order, then
    // the row is either written or, if nothing is in it, held back.
    void row(XmlOut& out, uint32_t row, std::span<const host::Cell* const> cells) {
        std::erase_if(active_, [&](const host::MergedRange* m) { return m->lastRow < row; });
        while (next_ < merges_.size() && merges_[next_].firstRow <= row) open(&merges_[next_++]);
        slots_.clear();
        for (const host::Cell* cell : cells)
            if (cell->column <= kLastColumn) slots_.push_back({cell->column, cell, 0});
        // Up to here the slots are cells with a value, in column order. The search below stays
        // within them, while the styled empty cells are added behind.
        const size_t withCells = slots_.size();
        cellStyles_.forEachRunAt(row, [&](uint32_t column, const host::StyleRun& run) {
            if (column > kLastColumn || !styles_.showsWhenEmpty(run.style)) return;
            // Taken anew for each run, since the push_back below may move the slots in memory.
            const auto end = slots_.begin() + long(withCells);
            if (std::binary_search(slots_.begin(), end, Slot{column, nullptr, 0},
                                   [](const Slot& a, const Slot& b) { return a.column < b.column; }))
                return;
            // Once the room is used up, further styled empty cells are dropped and just flagged,
            // so that note() can tell of it; cells with values are not affected.
            if (styledEmpty == styledEmptyRoom) {
                styledEmptyLeftOut = true;
                return;
            }
            ++styledEmpty;
            slots_.push_back({column, nullptr, styles_.numbered(run.style, ValueLook::Plain)});
        });
        // Both halves are in column order, and cellsOfRow needs them as one. Cells at 0 and 4 with
        // styled empties at 2 and 6 stand as 0, 4, 2, 6 before the merge and as 0, 2, 4, 6 after
        // it.
        if (slots_.size() > withCells)
            std::inplace_merge(slots_.begin(), slots_.begin() + long(withCells), slots_.end(),
                               [](const Slot& a, const Slot& b) { return a.column < b.column; });
        // The cells that keep an annotation, those without a value too.
        auto note = std::partition_point(notes_.begin(), notes_.end(), [&](const OdsCellNote& n) { return n.row < row; });
        for (; note != notes_.end() && note->row == row; ++note) {
            if (note->column > kLastColumn) continue;
            auto at = std::partition_point(slots_.begin(), slots_.end(),
                                           [&](const Slot& s) { return s.column < note->column; });
            // An annotation joins the slot of its column where there is one; otherwise it gets a
            // slot of its own without a cell or style, put in at its place so that the order
            // holds. Of two for the same cell, the later one in the list stays.
            if (at != slots_.end() && at->column == note->column) at->note = &*note;
            else slots_.insert(at, Slot{note->column, nullptr, 0, &*note});
        }
        const uint32_t height = heights_.at(row);
        if (slots_.empty() && active_.empty()) { // rows of nothing, one element for all of a height
            // Rows 3 to 5 without content and of one height wait here and become a single element
            // repeated 3 times. A change of height writes the waiting ones first. A row within a
            // merged area cannot wait, as it needs its covered cells.
            if (pending_ && pendingHeight_ != height) flush(out);
            pendingHeight_ = height;
            ++pending_;
            return;
        }
        // Rows carry no number in the file, just their order, so the waiting ones must go out
        // before this one.
        flush(out);
        openRow(out, height, 1);
        cellsOfRow(out, row);
        out.put("</table:table-row>");
    }

    // The rows of nothing still waiting.
    void flush(XmlOut& out) {
        // Besides row(), the owner calls this after its last row. Without that, empty rows at the
        // end of a stretch would be missing and what follows would move up.
        if (!pending_) return;
        openRow(out, pendingHeight_, pending_);
        out.put("<table:table-cell/></table:table-row>");
        pending_ = 0;
    }

private:
    // One column of the row being written. The pointers lead into the sheet and the notes, and the
    // slots are built anew for each row.
    struct Slot {
        uint32_t column;
        const host::Cell* cell; // null for an empty cell of a style that shows, or with an annotation
        uint32_t format;        // of the empty one
        const OdsCellNote* note = nullptr;
    };

    // The end of a cell's start tag, and its annotation, which comes before its text.
    static void contentStart(XmlOut& out, const Slot& s) {
        out.put('>');
        if (s.note) annotation(out, *s.note);
    }

    void open(const host::MergedRange* m) {
        // Kept in order of first column because cellsOfRow walks the areas from left to right.
        active_.insert(std::upper_bound(active_.begin(), active_.end(), m,
                                        [](const host::MergedRange* a, const host::MergedRange* b) {
                                            return a->firstColumn < b->firstColumn;
                                        }),
                       m);
    }

    // The height itself is the style's name, so a height of 300 gives ro300; writeTable has told
    // the styles of the heights before. A height of 0 writes no style.
    static void openRow(XmlOut& out, uint32_t height, uint32_t repeated) {
        out.put("<table:table-row");
        if (height) {
            out.put(" table:style-name=\"ro");
            out.put(uint64_t(height));
            out.put('"');
        }
        if (repeated > 1) {
            out.put(" table:number-rows-repeated=\"");
            out.put(uint64_t(repeated));
            out.put('"');
        }
        out.put('>');
    }

    static void empties(XmlOut& out, uint32_t count, bool covered) {
        // A count of 0 writes nothing, so callers can pass the width of a gap without testing it.
        if (count == 0) return;
        out.put(covered ? "<table:covered-table-cell" : "<table:table-cell");
        if (count > 1) {
            out.put(" table:number-columns-repeated=\"");
            out.put(uint64_t(count));
            out.put('"');
        }
        out.put("/>");
    }

    void cellsOfRow(XmlOut& out, uint32_t row) {
        // column is the next one to write, s the next slot. With slots at 1 and 5 and an area over
        // columns 3 and 4 that starts in this row: an empty cell for 0, slot 1, an empty cell for
        // 2, the spanning cell at 3, a covered one at 4, then slot 5. Nothing is written after the
        // last slot or area.
        uint32_t column = 0;
        size_t s = 0;
        auto before = [&](uint32_t end) { // the slots left of end, and the gaps between
            for (; s < slots_.size() && slots_[s].column < end; ++s) {
                empties(out, slots_[s].column - column, false);
                slot(out, slots_[s], row, nullptr, false);
                column = slots_[s].column + 1;
            }
            empties(out, end - column, false);
            column = end;
        };
        // The areas open at a row must not overlap: if one began left of column, the unsigned gap
        // in before() would wrap to a huge count.
        for (const host::MergedRange* m : active_) {
            before(m->firstColumn);
            if (m->firstRow == row) { // the area's first cell spans it
                if (s < slots_.size() && slots_[s].column == column) slot(out, slots_[s++], row, m, false);
                else spannedEmpty(out, *m);
                ++column;
            }
            while (column <= m->lastColumn) {
                // A cell with a value, style or annotation under the area is still written, as a
                // covered cell, so its content is not lost. On rows below the area's first, this
                // loop covers its whole width.
                if (s < slots_.size() && slots_[s].column == column) {
                    slot(out, slots_[s++], row, nullptr, true);
                    ++column;
                    continue;
                }
                const uint32_t end =
                    s < slots_.size() && slots_[s].column <= m->lastColumn ? slots_[s].column : m->lastColumn + 1;
                empties(out, end - column, true);
                column = end;
            }
        }
        for (; s < slots_.size(); ++s) {
            empties(out, slots_[s].column - column, false);
            slot(out, slots_[s], row, nullptr, false);
            column = slots_[s].column + 1;
        }
    }

    static void spans(XmlOut& out, const host::MergedRange& m) {
        out.put(" table:number-columns-spanned=\"");
        // First and last both belong to the area, hence the 1: columns 1 to 3 and rows 1 to 2 give
        // spans of 3 and 2.
        out.put(uint64_t(m.lastColumn - m.firstColumn) + 1);
        out.put("\" table:number-rows-spanned=\"");
        out.put(uint64_t(m.lastRow - m.firstRow) + 1);
        out.put('"');
    }

    static void spannedEmpty(XmlOut& out, const host::MergedRange& m) {
        out.put("<table:table-cell");
        spans(out, m);
        out.put("/>");
    }

    // Writes one cell. Everything up to contentStart is an attribute of the start tag;
    // contentStart ends that tag and adds the annotation, so each branch has to put its value
    // attributes before calling it and its text after.
    void slot(XmlOut& out, const Slot& s, uint32_t row, const host::MergedRange* spanned, bool covered) {
        const char* element = covered ? "table:covered-table-cell" : "table:table-cell";
        out.put('<');
        out.put(element);
        // The number depends on the cell's look as well as on its style, so cells of one style run
        // may get different ones. 0 means no style attribute.
        const uint32_t format =
            s.cell ? styles_.numbered(cellStyles_.at(s.column, row), lookOf(*s.cell, sheet_)) : s.format;
        if (format) {
            out.put(" table:style-name=\"ce");
            out.put(uint64_t(format));
            out.put('"');
        }
        if (spanned) spans(out, *spanned);
        if (!s.cell) {
            if (!s.note) {
                out.put("/>");
                return;
            }
            contentStart(out, s);
            out.put("</");
            out.put(element);
            out.put('>');
            return;
        }
        const host::Cell& cell = *s.cell;
        const std::string_view expression = sheet_.formula(cell);
        if (!expression.empty()) {
            out.put(" table:formula=\"");
            out.attribute(odsFormula(expression, renames_));
            out.put('"');
        }
        char text[host::kValueTextSize];
        // Stays 0 for other kinds, for a date that is not finite, and where formatTemporal yields
        // nothing. Such a date falls through to the number branches below, which may then use the
        // buffer again.
        size_t dated = 0;
        if ((cell.kind == host::CellKind::Date || cell.kind == host::CellKind::DateTime) && std::isfinite(cell.number))
            dated = host::formatTemporal(text, cell.number,
                                         cell.kind == host::CellKind::Date ? host::TemporalKind::Date
                                                                           : host::TemporalKind::DateTime,
                                         dateBase_);
        if (cell.kind == host::CellKind::Text) {
            out.put(" office:value-type=\"string\"");
            contentStart(out, s);
            Paragraphs paragraphs(out);
            const std::string_view textOf = sheet_.text(cell);
            if (sheet_.hasTextRuns() && !sheet_.textRuns(cell).empty()) {
                // The same base font and the same pieces as in writeTable, which gave the text
                // styles their numbers. The two places have to stay alike, or a font would be
                // looked up here that was not numbered there.
                const host::CellStyle* style = styles_.style(cellStyles_.at(s.column, row));
                for (const RichPiece& piece : richPieces(sheet_, cell, textOf, style ? fontOfStyle(*style) : XlsxFont{}))
                    paragraphs.piece(piece.text, styles_.textStyleNumbered(piece.font));
            } else {
                paragraphs.piece(textOf, 0);
            }
            paragraphs.end();
        } else if (cell.kind == host::CellKind::Boolean) {
            out.put(cell.number != 0 ? " office:value-type=\"boolean\" office:boolean-value=\"true\""
                                     : " office:value-type=\"boolean\" office:boolean-value=\"false\"");
            contentStart(out, s);
            out.put(cell.number != 0 ? "<text:p>TRUE</text:p>" : "<text:p>FALSE</text:p>");
        } else if (cell.kind == host::CellKind::Time && std::isfinite(cell.number)) {
            out.put(" office:value-type=\"time\" office:time-value=\"");
            putDuration(out, cell.number);
            out.put('"');
            contentStart(out, s);
            out.put("<text:p>");
            putClock(out, cell.number);
            out.put("</text:p>");
        } else if (dated) {
            const std::string_view shown(text, dated);
            // A date's value keeps the time of day its format does not show.
            char whole[host::kValueTextSize];
            std::string_view value = shown;
            // A date of noon on 15 January 2024 shows 2024-01-15 but has the value
            // 2024-01-15T12:00:00. At midnight the short form serves as the value too.
            if (cell.kind == host::CellKind::Date) {
                const std::string_view moment(whole, host::formatTemporal(whole, cell.number,
                                                                          host::TemporalKind::DateTime, dateBase_));
                if (!moment.empty() && !moment.ends_with("T00:00:00")) value = moment;
            }
            out.put(" office:value-type=\"date\" office:date-value=\"");
            out.put(value);
            out.put('"');
            contentStart(out, s);
            out.put("<text:p>");
            out.put(shown);
            out.put("</text:p>");
        } else if (!std::isfinite(cell.number)) {
            // NaN, INF and -INF are the XML Schema spellings of these values. The count goes into
            // note().
            ++notNumbers;
            out.put(" office:value-type=\"float\" office:value=\"");
            out.put(std::isnan(cell.number) ? "NaN" : cell.number > 0 ? "INF" : "-INF");
            out.put('"');
            contentStart(out, s);
            out.put("<text:p>#NUM!</text:p>");
        } else { // a number, or a date no calendar holds
            // The cell's number format picks the value type, so 0.25 in a percent format is a
            // percentage with the value 0.25. The paragraph repeats the value as it is, not in the
            // look of the format.
            switch (styles_.numberType(format)) {
            case OdsValueType::Percentage: out.put(" office:value-type=\"percentage\" office:value=\""); break;
            case OdsValueType::Currency: out.put(" office:value-type=\"currency\" office:value=\""); break;
            default: out.put(" office:value-type=\"float\" office:value=\""); break;
            }
            const std::string_view shown(text, host::formatNumber(text, cell.number));
            out.put(shown);
            out.put('"');
            contentStart(out, s);
            out.put("<text:p>");
            out.put(shown);
            out.put("</text:p>");
        }
        out.put("</");
        out.put(element);
        out.put('>');
    }

    const host::Sheet& sheet_;
    // Const because writers on several threads share it: rows look numbers up and never make new
    // ones, which is why writeTable numbers everything first.
    const OdsStyles& styles_;
    const SheetRenames& renames_;
    SheetStyles cellStyles_;
    RowHeights heights_;
    const std::vector<host::MergedRange>& merges_; // by first row
    std::span<const OdsCellNote> notes_;           // by row, then column
    size_t next_ = 0;                              // the first not yet open
    std::vector<const host::MergedRange*> active_; // open at the row, by first column
    std::vector<Slot> slots_;
    int64_t dateBase_;
    uint32_t pending_ = 0, pendingHeight_ = 0;
};

// A text of 10 characters is a bare date such as 2024-01-15 and gets midnight added; others pass
// unchanged, the empty one too.
std::string isoStamp(const std::string& iso) {
    // meta.xml's dates are date-times.
    return iso.size() == 10 ? iso + "T00:00:00" : iso;
}

} // namespace

OdsWriter::OdsWriter(std::shared_ptr<const OutputDirectory> directory, std::string name, Existing existing,
                     host::MemoryBudget& memory, OutputBudget* budget, unsigned sheetThreads)
    : memory_(memory), file_(std::move(directory), std::move(name), existing), sheetThreads_(sheetThreads) {
    memory_.keep(2 * kPackageWriterBytes);
    package_ = std::make_unique<PackageWriter>(file_.file(), file_.target(), budget, Unwritable::Replace);
    // The media type first, stored, so that the kind of file shows at its start.
    package_->addStored("mimetype", kMediaType);
    tables_ = std::make_unique<DeflatedSpill>(memory_, budget);
    // Uses the package's deflater and sends to tables_, so it is made after both and released
    // before them, here and in abandon() and finish().
    tablesOut_ = std::make_unique<XmlOut>(package_->deflater(), Unwritable::Replace);
    tablesOut_->sendTo(tables_.get());
}

OdsWriter::~OdsWriter() {
    abandon();
}

void OdsWriter::abandon() {
    // The destructor comes here too, so a writer destroyed without a completed finish() gives up
    // its output file, while after finish() this does nothing.
    if (finished_) return;
    tablesOut_.reset();
    tables_.reset();
    package_.reset();
    file_.abandon();
}

void OdsWriter::summary(const host::DocumentSummary& summary) {
    // The rows write their dates by this base and the sheets take their names from naming_, so a
    // sheet handed over earlier would miss both.
    dateBase_ = summary.dateBase;
    summary_ = summary;
    properties_ = workbookProperties(summary);
    naming_.nameAll(summary.sheetNames);
}

std::string OdsWriter::note() const {
    std::vector<std::string> notes;
    if (styledEmptyLeftOut_)
        notes.push_back("the fills and borders of empty cells past the first " + std::to_string(kMostStyledEmptyCells) +
                        " were left out (a limit on what style runs may add to a workbook)");
    if (notNumbers_)
        notes.push_back(std::to_string(notNumbers_) + (notNumbers_ == 1 ? " value is" : " values are") +
                        " no finite number, shown as #NUM!");
    if (mergesDropped_)
        notes.push_back(std::to_string(mergesDropped_) + (mergesDropped_ == 1 ? " merged area" : " merged areas") +
                        " over another one or past the last row or column were left out");
    // The characters replaced in tablesOut_ are added only in writeContent, so a call before
    // finish() would leave them out.
    if (replaced_)
        notes.push_back(std::to_string(replaced_) + (replaced_ == 1 ? " character" : " characters") +
                        " that an ODF document cannot hold (controls, or bytes that are no UTF-8) became U+FFFD");
    for (const std::string& n : styles_.notes()) notes.push_back(n);
    std::string out;
    for (const std::string& n : notes) out += (out.empty() ? "" : "; ") + n;
    return out;
}

void OdsWriter::sheetDone(host::Sheet& sheet) {
    memory_.keep(kBytesPerSheet + sheet.name.size());
    const std::string name = naming_.nameOf(sheet);
    // The first sheet's name is kept for the settings, which make it the active table.
    if (sheetCount_++ == 0) firstSheet_ = name;
    writeTable(sheet, name);
}

void OdsWriter::writeTable(const host::Sheet& sheet, const std::string& name) {
    XmlOut& out = *tablesOut_;
    // Every style the sheet needs, numbered before any row is written.
    numberSheetStyles(styles_, sheet);
    {
        const auto& cells = sheet.cells();
        if (sheet.hasTextRuns()) { // the text styles of the pieces of texts of several looks
            SheetStyles runStyles(sheet.styleRuns);
            for (size_t i = 0; i < cells.size(); ++i) {
                if (cells[i].kind != host::CellKind::Text || sheet.textRuns(cells[i]).empty()) continue;
                const host::CellStyle* style = styles_.style(runStyles.at(cells[i].column, cells[i].row));
                for (const RichPiece& piece :
                     richPieces(sheet, cells[i], sheet.text(cells[i]), style ? fontOfStyle(*style) : XlsxFont{}))
                    styles_.textStyle(piece.font);
            }
        }
        for (const auto& run : sheet.rowHeights) styles_.useRowHeight(run.twips);
        for (const auto& run : sheet.columnWidths) styles_.useColumnWidth(run.twips);
    }
    out.put("<table:table table:name=\"");
    out.attribute(name);
    out.put("\" table:style-name=\"ta1\">");
    std::vector<OdsCellNote> notes;
    for (const auto& addition : additions_)
        for (OdsCellNote& n : addition->cellNotes(sheet)) notes.push_back(std::move(n));
    // RowWriter searches the notes by row and column, so they are sorted here, once for all its
    // instances. The stable sort keeps notes for the same cell in the order of the additions.
    std::stable_sort(notes.begin(), notes.end(), [](const OdsCellNote& a, const OdsCellNote& b) {
        return std::tie(a.row, a.column) < std::tie(b.row, b.column);
    });
    // The additions write straight into the table, after its start tag and before its columns. The
    // directories they register are collected for the manifest.
    OdsSheetContext context(*package_, out, naming_.byIndex());
    for (const auto& addition : additions_) addition->tableStart(sheet, context);
    for (auto& d : context.directories_) directories_.push_back(std::move(d));
    bool columns = false;
    // Column elements carry no position, so the runs have to follow on one another from column 0,
    // in order. A run over columns 2 to 5 becomes one element repeated 4 times; one that reaches
    // past the last column is cut there.
    for (const auto& run : sheet.columnWidths) {
        if (run.first > kLastColumn) break;
        columns = true;
        out.put("<table:table-column table:style-name=\"co");
        out.put(uint64_t(run.twips));
        const uint32_t last = std::min(run.last, kLastColumn);
        if (last > run.first) {
            out.put("\" table:number-columns-repeated=\"");
            out.put(uint64_t(last - run.first) + 1);
        }
        out.put("\"/>");
    }
    if (!columns) {
        out.put("<table:table-column");
        if (sheet.columns > 1) {
            out.put(" table:number-columns-repeated=\"");
            out.put(uint64_t(std::min(sheet.columns, kLastColumn + 1)));
            out.put('"');
        }
        out.put("/>");
    }

    const ResolvedMerges merges = resolveMerges(sheet.merges, kLastRow, kLastColumn);
    mergesDropped_ += merges.overlapping + merges.outside;
    const uint32_t sheetEnd = sheet.rowHeights.empty() ? 0 : std::min(sheet.rowHeights.back().last, kLastRow);
    uint32_t lastVisited = 0; // below the rows with cells: styled empty cells, and merged areas
    uint64_t styledBound = 0;
    for (const host::StyleRun& run : sheet.styleRuns) {
        if (!styles_.showsWhenEmpty(run.style)) continue;
        // A run that ends below the cells but above the end of the sheet is walked row by row. One
        // that reaches the end, like the style of a whole column, is not, as it would draw the
        // table out to the last row for nothing.
        if (run.last >= sheet.rows && run.last < sheetEnd && run.last <= kLastRow) lastVisited = std::max(lastVisited, run.last);
        // An upper bound, since rows whose cell has a value are counted as well. With 10 rows, a
        // run from row 2 to 99 adds 9 - 2 + 1 = 8.
        if (run.first < sheet.rows) styledBound += uint64_t(std::min(run.last, sheet.rows - 1)) - run.first + 1;
    }
    for (const host::MergedRange& m : merges.kept) lastVisited = std::max(lastVisited, m.lastRow);
    if (!notes.empty()) lastVisited = std::max(lastVisited, std::min(notes.back().row, kLastRow));
    // Does not wrap: styledEmptyCells_ never passes the limit, because a writer stops at its room,
    // or the bound has shown before that all of them fit.
    const uint64_t styledRoom = kMostStyledEmptyCells - styledEmptyCells_;
    auto account = [&](const RowWriter& w) {
        styledEmptyCells_ += w.styledEmpty;
        styledEmptyLeftOut_ |= w.styledEmptyLeftOut;
        notNumbers_ += w.notNumbers;
    };
    const uint32_t rowsWritten = std::min(sheet.rows, kLastRow + 1);
    // Several threads only if the styled empty cells surely fit. Otherwise the room must be used
    // up from the top down, which one writer does by itself but writers side by side could not.
    const SheetStretches stretches(sheet, rowsWritten, styledBound <= styledRoom ? sheetThreads_ : 1, memory_);
    if (stretches.count > 1) {
        const std::vector<size_t> readable = sheet.readableRunEnds();
        std::mutex mutex;
        replaced_ += writeStretchesAside(out, stretches.count, stretches.helpers, [&](size_t i, XmlOut& to) {
            // Each stretch has its own writer and output, and its constructor opens the areas that
            // reach in from the stretch above.
            RowWriter w(sheet, styles_, naming_.renames(), merges.kept, notes, dateBase_, stretches.first(i));
            sheet.forEachRowIn(stretches.first(i), stretches.first(i + 1), readable,
                               [&](uint32_t row, std::span<const host::Cell* const> cells) { w.row(to, row, cells); });
            w.flush(to);
            // The totals belong to the OdsWriter and all stretches add to them; the rows
            // themselves are written without the lock.
            std::lock_guard lock(mutex);
            account(w);
        });
    } else {
        RowWriter w(sheet, styles_, naming_.renames(), merges.kept, notes, dateBase_, 0);
        w.styledEmptyRoom = styledRoom;
        sheet.forEachRow([&](uint32_t row, std::span<const host::Cell* const> cells) {
            if (row <= kLastRow) w.row(out, row, cells);
        });
        w.flush(out);
        account(w);
    }
    // Below the rows with cells: what still shows or spans, then the rest
    // of the sheet's rows in runs of their heights.
    uint32_t row = rowsWritten;
    {
        RowWriter w(sheet, styles_, naming_.renames(), merges.kept, notes, dateBase_, row);
        // The rows above are already in the account, so this writer gets just what they left of
        // the room.
        w.styledEmptyRoom = styledEmptyLeftOut_ ? 0 : kMostStyledEmptyCells - styledEmptyCells_;
        for (; row <= lastVisited && row <= kLastRow; ++row) w.row(out, row, {});
        w.flush(out);
        account(w);
    }
    bool anyRow = rowsWritten > 0 || row > rowsWritten;
    for (const auto& run : sheet.rowHeights) {
        // Runs that end above row are already written, and one that reaches across is cut: with a
        // run over rows 0 to 99 and row at 20, 80 rows remain.
        if (run.last < row || run.first > kLastRow) continue;
        const uint32_t first = std::max(run.first, row), last = std::min(run.last, kLastRow);
        out.put("<table:table-row table:style-name=\"ro");
        out.put(uint64_t(run.twips));
        if (last > first) {
            out.put("\" table:number-rows-repeated=\"");
            out.put(uint64_t(last - first) + 1);
        }
        out.put("\"><table:table-cell/></table:table-row>");
        anyRow = true;
    }
    if (!anyRow) out.put("<table:table-row><table:table-cell/></table:table-row>"); // a table has a row
    out.put("</table:table>");
}

void OdsWriter::writeContent() {
    PackageWriter& package = *package_;
    // The end of the tables may still wait in the deflater. It has to be in the spill before the
    // size and checksum are read below.
    tablesOut_->flush();
    replaced_ += tablesOut_->unwritableReplaced();
    package.beginPart("content.xml", "text/xml");
    XmlOut& out = package.out();
    out.put(kXmlHeader);
    out.put("<office:document-content");
    out.put(kNamespaces);
    out.put('>');
    // By now the sheets are all written, so the styles hold whatever the tables refer to. The
    // tables follow as they were deflated, without being packed again.
    styles_.writeFontFaces(out);
    styles_.writeAutomaticStyles(out);
    out.put("<office:body><office:spreadsheet>");
    package.appendJoined(tables_->crc(), tables_->size(), [&](ZipArchive& archive) { tables_->writeTo(archive); });
    if (sheetCount_ == 0) // a spreadsheet holds a table
        out.put("<table:table table:name=\"Sheet1\"><table:table-column/><table:table-row><table:table-cell/>"
                "</table:table-row></table:table>");
    out.put("</office:spreadsheet></office:body></office:document-content>");
    package.endPart();
}

void OdsWriter::writeStyles() {
    PackageWriter& package = *package_;
    package.beginPart("styles.xml", "text/xml");
    XmlOut& out = package.out();
    out.put(kXmlHeader);
    out.put("<office:document-styles");
    out.put(kNamespaces);
    // The cells' looks are in content.xml; here stand just the default style and a master page,
    // whose layout pm1 is defined a line above and must keep that name.
    out.put("><office:styles><style:default-style style:family=\"table-cell\"/>"
            "<style:style style:name=\"Default\" style:family=\"table-cell\"/></office:styles>"
            "<office:automatic-styles><style:page-layout style:name=\"pm1\"/></office:automatic-styles>"
            "<office:master-styles><style:master-page style:name=\"Default\" style:page-layout-name=\"pm1\"/>"
            "</office:master-styles></office:document-styles>");
    package.endPart();
}

void OdsWriter::writeMeta() {
    using namespace host;
    PackageWriter& package = *package_;
    package.beginPart("meta.xml", "text/xml");
    XmlOut& out = package.out();
    auto element = [&](const char* name, const std::string& text) { putTextElement(out, name, text); };
    const WorkbookProperties& p = properties_;
    out.put(kXmlHeader);
    out.put("<office:document-meta");
    out.put(kNamespaces);
    out.put("><office:meta><meta:generator>sdcconv</meta:generator>");
    element("dc:title", p.title);
    element("dc:subject", p.subject);
    element("dc:description", p.description);
    element("meta:keyword", p.keywords);
    element("meta:initial-creator", p.creator);
    element("dc:creator", p.modifier);
    if (!p.created.empty()) element("meta:creation-date", isoStamp(p.created));
    if (!p.modified.empty()) element("dc:date", isoStamp(p.modified));
    if (!p.printed.empty()) element("meta:print-date", isoStamp(p.printed));
    const std::string& t = p.editingTime;
    // Taken apart by position, so it relies on two digits for each part: 01:02:03 becomes
    // PT01H02M03S.
    if (!t.empty()) element("meta:editing-duration", "PT" + t.substr(0, 2) + "H" + t.substr(3, 2) + "M" + t.substr(6, 2) + "S");
    element("meta:editing-cycles", p.revision);
    // The rest by name.
    for (const WorkbookProperties::Named& named : p.named) {
        out.put("<meta:user-defined meta:name=\"");
        out.attribute(named.name);
        out.put("\" meta:value-type=\"string\">");
        out.text(named.value);
        out.put("</meta:user-defined>");
    }
    out.put("</office:meta></office:document-meta>");
    package.endPart();
}

void OdsWriter::writeSettings() {
    PackageWriter& package = *package_;
    package.beginPart("settings.xml", "text/xml");
    XmlOut& out = package.out();
    out.put(kXmlHeader);
    out.put("<office:document-settings xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\" office:version=\"1.3\">"
            "<office:settings><config:config-item-set config:name=\"ooo:view-settings\">"
            "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>"
            "<config:config-item config:name=\"ViewId\" config:type=\"string\">view1</config:config-item>");
    // Without sheets there is no first name, and the active table is left unsaid.
    if (!firstSheet_.empty()) {
        out.put("<config:config-item config:name=\"ActiveTable\" config:type=\"string\">");
        out.text(firstSheet_);
        out.put("</config:config-item>");
    }
    out.put("</config:config-item-map-entry></config:config-item-map-indexed></config:config-item-set>"
            "</office:settings></office:document-settings>");
    package.endPart();
}

void OdsWriter::writeManifest() {
    PackageWriter& package = *package_;
    // The list is complete before the manifest begins, so the manifest does not list itself. Parts
    // without a media type are left out, and so is mimetype, which ODF keeps out of the manifest.
    std::vector<PackageWriter::Part> entries = directories_;
    for (const PackageWriter::Part& part : package.parts())
        if (!part.mediaType.empty() && part.name != "mimetype") entries.push_back(part);
    package.beginPart("META-INF/manifest.xml");
    XmlOut& out = package.out();
    out.put(kXmlHeader);
    out.put("<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
            "manifest:version=\"1.3\"><manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" "
            "manifest:media-type=\"");
    out.put(kMediaType);
    out.put("\"/>");
    for (const PackageWriter::Part& part : entries) {
        out.put("<manifest:file-entry manifest:full-path=\"");
        out.attribute(part.name);
        out.put("\" manifest:media-type=\"");
        out.attribute(part.mediaType);
        out.put("\"/>");
    }
    out.put("</manifest:manifest>");
    package.endPart();
}

void OdsWriter::finish() {
    // The manifest comes last because it lists the parts written before it. The package is closed
    // and released before the file is committed, and finished_ is set at the very end, so an
    // exception on the way leaves it false and the destructor abandons the file.
    writeContent();
    writeStyles();
    writeMeta();
    writeSettings();
    writeManifest();
    package_->close();
    tablesOut_.reset();
    tables_.reset();
    package_.reset();
    file_.commit();
    finished_ = true;
}

} // namespace sdc::conv
