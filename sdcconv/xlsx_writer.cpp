/*
 * Writes a spreadsheet as the parts of an .xlsx package, one worksheet at a time, followed by the
 * parts that describe the whole workbook. summary() has to come before the sheets, as it sets the
 * date base and sheet names they use; sheetDone() then writes each sheet, and finish() adds the
 * rest and commits the file. For each sheet the cell formats are numbered first, so that the
 * RowWriters, on one thread or several, merely look them up. Each RowWriter keeps its own counts
 * of what was lost; these are added to the workbook's totals, which note() turns into text.
 */
#include "xlsx_writer.h"

#include "merged_areas.h"
#include "part_stretches.h"
#include "rich_text.h"
#include "sheet_style_numbering.h"
#include "sheet_rows.h"
#include "xml_element.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace sdc::conv {

namespace {

constexpr int64_t kWorkbookDateBase = 2415019; // the workbook's day 0 is 30 December 1899 too
// Columns and rows are counted from 0 throughout, so these limits are the last valid indexes, not
// counts; putCellName() and the row element add the 1 that the workbook's names need.
constexpr uint32_t kLastColumn = 16383;        // columns A to XFD
constexpr uint32_t kLastRow = 1048575;
// Empty cells written for their fill or border, in a workbook: a few bytes
// of style runs may cover every row of every column (a sheet of 14 KB
// asked for 16.7 million, 366 MB of sheet), so past these they are left out.
constexpr uint64_t kMostStyledEmptyCells = 1 << 20;
// What the workbook keeps of each sheet until it closes: its name as
// written and taken, its part's name and type, its entry in the archive's
// directory. About 470 bytes, measured over a workbook of 65,534 sheets.
constexpr uint64_t kBytesPerSheet = 512;
// A custom property holds at most 255 characters.
constexpr size_t kMaxCustomCharacters = 255;
// The program the workbook names as its maker.
constexpr const char* kApplication = "sdcconv";

constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelationshipNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kRelationshipType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* kContentType = "application/vnd.openxmlformats-officedocument.";
constexpr const char* kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// A longer value is cut to 254 characters and an ellipsis, at a character boundary.
std::string fittedCustomValue(const std::string& value) {
    // While cut equals value.size() no cut has been chosen. Bytes of the form 10xxxxxx continue a
    // character and are skipped, so the loop counts characters, not bytes. The cut is noted at the
    // start of the 255th character but used only if a 256th turns up: 255 characters come back
    // whole, 256 become the first 254 and the ellipsis, again 255.
    size_t characters = 0, cut = value.size();
    for (size_t i = 0; i < value.size(); ++i) {
        if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
        if (characters == kMaxCustomCharacters - 1 && cut == value.size()) cut = i;
        if (++characters > kMaxCustomCharacters) return value.substr(0, cut) + "\u2026";
    }
    return value;
}

// A stamp as W3CDTF: with its time, in UTC (the document records no zone);
// a date alone stays a date.
std::string w3cdtf(const std::string& iso) {
    // Ten characters are exactly a date such as 2024-01-31; anything longer carries a time and
    // gets the Z.
    return iso.size() > 10 ? iso + "Z" : iso;
}

// A column width in twips as the workbook's characters of the default
// font: 127 twips each, to a hundredth.
double columnCharacters(uint32_t twips) {
    // Multiplying by 100 before rounding and dividing after keeps two decimals: 1270 twips give
    // 1000, then 10.00 characters.
    return std::round(twips * 100.0 / 127.0) / 100.0;
}

// A twip is a twentieth of a point, so a height of 300 becomes 15 points.
double rowPoints(uint32_t twips) {
    return twips / 20.0;
}

// "A", ..., "Z", "AA", ..., "XFD".
std::string columnName(uint32_t column) {
    // The letters form a base 26 number without a zero digit, hence the n - 1 at each step. Column
    // 27 starts with n = 28: 27 % 26 = 1 gives B, n becomes 27 / 26 = 1 and gives A in front, so
    // the name is AB.
    std::string name;
    for (uint32_t n = column + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), char('A' + (n - 1) % 26));
    return name;
}

// Takes indexes from 0: column 27 and row 4 come out as AB5. The row is widened before 1 is added,
// so the sum cannot wrap.
void putCellName(XmlOut& out, uint32_t column, uint32_t row) {
    out.put(columnName(column));
    out.put(uint64_t(row) + 1);
}

// The characters of a text a cell can hold: 32,767 of UTF-16; cut at a
// character boundary past them.
std::string_view fittedText(std::string_view text, bool* cut) {
    // The limit is in UTF-16 units while the text is UTF-8.
    constexpr size_t kMostUnits = 32767;
    *cut = false;
    // A character takes at least as many bytes in UTF-8 as units in UTF-16, so a text of at most
    // this many bytes fits without being counted.
    if (text.size() <= kMostUnits) return text;
    size_t units = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;
        // A lead byte from 0xF0 on starts a four-byte character, which UTF-16 writes as a
        // surrogate pair and so counts twice.
        units += c >= 0xF0 ? 2 : 1;
        if (units > kMostUnits) {
            *cut = true;
            // The cut falls before the character that went over, so a pair is not split: after
            // 32,766 units a character of two units would make 32,768, and the text ends at
            // 32,766. The result is a view into the caller's text and lives no longer than it.
            return text.substr(0, i);
        }
    }
    return text;
}

// Writes the rows of one sheet; one per thread.
class RowWriter {
public:
    // The sheet, styles and renames are held by reference and must outlive the writer. The style
    // lookup keeps a cursor for each column that moves even in const calls, which is why threads
    // cannot share a RowWriter.
    RowWriter(const host::Sheet& sheet, const XlsxStyles& styles, const SheetRenames& renames, double shift)
        : sheet_(sheet), styles_(styles), renames_(renames), cellStyles_(sheet.styleRuns), shift_(shift),
          heights_(sheet.rowHeights) {}

    // The number of styled empty cells it may still write; past it they are left out.
    uint64_t styledEmptyRoom = UINT64_MAX;
    // Counts for this writer alone, so that threads need no lock while writing rows; writeSheet()
    // adds them to the workbook's totals when the rows are done.
    uint64_t styledEmpty = 0, textsCut = 0, notNumbers = 0;
    bool styledEmptyLeftOut = false;

    // Writes one row: its cells, and the empty ones whose style can be seen. Rows must come in
    // ascending order, as the style lookup moves its place in each column forward. A call with no
    // cells is valid and writes just the styled empty ones; writeSheet() uses that for rows below
    // the last cell.
    void row(XmlOut& out, uint32_t row, std::span<const host::Cell* const> cells) {
        const uint32_t height = heights_.at(row);
        written_.clear();
        bool opened = false;
        // The row element is opened by the first cell that needs it, so a row in which nothing is
        // written leaves no empty element behind.
        auto open = [&] {
            if (opened) return;
            opened = true;
            out.put("<row r=\"");
            out.put(uint64_t(row) + 1);
            if (height != 0) {
                out.put("\" ht=\"");
                out.putNumber(rowPoints(height));
                out.put("\" customHeight=\"1");
            }
            out.put("\">");
        };
        for (const host::Cell* cell : cells) {
            if (cell->column > kLastColumn) continue;
            open();
            written_.push_back(cell->column);
            this->cell(out, *cell, row);
        }
        // Empty cells whose style shows a fill or a border.
        cellStyles_.forEachRunAt(row, [&](uint32_t column, const host::StyleRun& run) {
            // The binary search needs written_ in ascending order, so the row's cells have to
            // arrive sorted by column. A column that has a cell already carries its style there
            // and must not be written twice.
            if (column > kLastColumn || std::binary_search(written_.begin(), written_.end(), column)) return;
            if (!styles_.showsWhenEmpty(run.style)) return;
            // The flag is raised when a cell is really dropped, not when the room is just used up,
            // so a sheet that fits exactly causes no note.
            if (styledEmpty == styledEmptyRoom) {
                styledEmptyLeftOut = true;
                return;
            }
            ++styledEmpty;
            open();
            out.put("<c r=\"");
            putCellName(out, column, row);
            putStyle(out, styles_.numbered(run.style, ValueLook::Plain));
            out.put("/>");
        });
        if (opened) out.put("</row>");
    }

private:
    // Closes the quote of the r attribute, which the callers leave open after the cell name, and
    // adds the format if it is not 0, the default that a cell without s has anyway. Format 5
    // yields the rest of r="B2" s="5"; the caller goes on with a type attribute or the end of the
    // tag.
    static void putStyle(XmlOut& out, uint32_t format) {
        out.put('"');
        if (format == 0) return;
        out.put(" s=\"");
        out.put(uint64_t(format));
        out.put('"');
    }

    // Picks the cell's form by its kind: text first, then boolean, then values that are no finite
    // number, and what is left as a number. The format must have been numbered before the rows are
    // written, since numbered() just looks it up. In each form the formula comes before the value,
    // the order the format's schema sets for a cell.
    void cell(XmlOut& out, const host::Cell& cell, uint32_t row) {
        const uint32_t format = styles_.numbered(cellStyles_.at(cell.column, row), lookOf(cell, sheet_));
        // A formula cell keeps its expression, with the cached result as
        // the value a reader shows before it computes.
        const std::string_view expression = sheet_.formula(cell);
        // The translated expression lives in the member formula_, and the view below points into
        // it, so it holds until the next cell with a formula is written.
        if (!expression.empty()) formula_ = xlsxFormula(expression, renames_);
        const std::string_view formula = expression.empty() ? std::string_view() : std::string_view(formula_);
        out.put("<c r=\"");
        putCellName(out, cell.column, row);
        putStyle(out, format);
        auto putFormula = [&] {
            if (formula.empty()) return;
            out.put("<f>");
            out.text(formula);
            out.put("</f>");
        };
        if (cell.kind == host::CellKind::Text) {
            bool cut = false;
            const std::string_view text = fittedText(sheet_.text(cell), &cut);
            textsCut += cut;
            // The text result of a formula has to be of type str with its value in v; an inline
            // string is for constant text. Such a cell therefore takes this way even if its text
            // has several looks, and those are not written.
            if (!formula.empty()) {
                out.put(" t=\"str\">");
                putFormula();
                out.put("<v>");
                out.text(text);
                out.put("</v></c>");
                return;
            }
            if (sheet_.hasTextRuns() && !sheet_.textRuns(cell).empty()) {
                richText(out, cell, text, row);
                return;
            }
            // Without xml:space="preserve" a reader may drop blanks at the ends of the text. The
            // cast to unsigned char is needed because isspace() is undefined for negative values,
            // which the bytes of UTF-8 characters can be where char is signed.
            const bool blankEnds = !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                                                     std::isspace(static_cast<unsigned char>(text.back())));
            out.put(blankEnds ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>");
            out.text(text);
            out.put("</t></is></c>");
            return;
        }
        if (cell.kind == host::CellKind::Boolean) {
            out.put(" t=\"b\">");
            putFormula();
            out.put(cell.number != 0 ? "<v>1</v></c>" : "<v>0</v></c>");
            return;
        }
        // Infinities and NaN have no spelling in a number cell, so the cell becomes an error
        // value; a formula is still kept in front of it. Each one is counted for note().
        if (!std::isfinite(cell.number)) {
            // No number of a workbook holds it.
            ++notNumbers;
            out.put(" t=\"e\">");
            putFormula();
            out.put("<v>#NUM!</v></c>");
            return;
        }
        out.put('>');
        putFormula();
        out.put("<v>");
        out.putNumber(cell.kind == host::CellKind::Number ? cell.number : cell.number + shift_);
        out.put("</v></c>");
    }

    // A text of several looks: one run of the string for each.
    void richText(XmlOut& out, const host::Cell& cell, std::string_view text, uint32_t row) {
        // The font of the cell's own style is the base that the pieces are worked out from; a
        // style that is not described falls back to the workbook's default font. The text passed
        // on is already cut to what a cell holds.
        const host::CellStyle* style = styles_.style(cellStyles_.at(cell.column, row));
        const XlsxFont base = style ? fontOfStyle(*style) : XlsxFont{};
        out.put(" t=\"inlineStr\"><is>");
        for (const RichPiece& piece : richPieces(sheet_, cell, text, base)) {
            const XlsxFont& f = piece.font;
            out.put("<r><rPr>");
            if (!f.name.empty()) {
                out.put("<rFont val=\"");
                out.attribute(f.name);
                out.put("\"/>");
            }
            if (f.bold) out.put("<b/>");
            if (f.italic) out.put("<i/>");
            if (f.strike) out.put("<strike/>");
            if (f.colour >= 0) {
                static constexpr char kHex[] = "0123456789ABCDEF";
                char rgb[8] = {'F', 'F'};
                // Takes the six hex digits from the highest down; the shift binds tighter than the
                // &. With 0x1A2B3C the shifts are 20, 16, 12, 8, 4 and 0, giving FF1A2B3C, where
                // the leading FF is the opaque alpha. The array has no terminating zero, so it is
                // put with its length.
                for (int i = 0; i < 6; ++i) rgb[2 + i] = kHex[uint32_t(f.colour) >> (20 - 4 * i) & 15];
                out.put("<color rgb=\"");
                out.put(std::string_view(rgb, 8));
                out.put("\"/>");
            }
            out.put("<sz val=\"");
            out.putNumber(f.twips / 20.0);
            out.put("\"/>");
            if (f.underline) out.put(f.underline == 2 ? "<u val=\"double\"/>" : "<u/>");
            // A run can say just superscript or subscript here, so the font's exact escapement and
            // proportion are not written.
            if (f.position) out.put(f.position == 1 ? "<vertAlign val=\"superscript\"/>" : "<vertAlign val=\"subscript\"/>");
            out.put("</rPr><t xml:space=\"preserve\">");
            out.text(piece.text);
            out.put("</t></r>");
        }
        out.put("</is></c>");
    }

    const host::Sheet& sheet_;
    const XlsxStyles& styles_;
    const SheetRenames& renames_;
    SheetStyles cellStyles_;
    double shift_;
    RowHeights heights_;
    std::string formula_; // the expression of the cell being written, as the workbook names sheets
    std::vector<uint32_t> written_; // columns of the row's cells, for the styled empty ones
};

} // namespace

// Registers a relationship of the sheet and returns its id. The id is the place in the list
// counted from 1, and writeSheet() numbers the entries the same way when it writes them, so the
// list must not be reordered or thinned out in between.
std::string XlsxSheetContext::relate(std::string type, std::string target) {
    relationships_.emplace_back(std::move(type), std::move(target));
    return "rId" + std::to_string(relationships_.size());
}

// The file must exist before the package writer, which writes into it. The memory for the package
// writer is claimed before it is created, so that a refusal by the budget comes before the
// allocation.
XlsxWriter::XlsxWriter(std::shared_ptr<const OutputDirectory> directory, std::string name, Existing existing,
                       host::MemoryBudget& memory, OutputBudget* budget, unsigned sheetThreads)
    : memory_(memory), file_(std::move(directory), std::move(name), existing), sheetThreads_(sheetThreads) {
    memory_.keep(kPackageWriterBytes);
    package_ = std::make_unique<PackageWriter>(file_.file(), file_.target(), budget, Unwritable::Escape);
}

// A writer destroyed before finish() has completed, for example by an exception, gives up its
// file; after a completed finish() this does nothing.
XlsxWriter::~XlsxWriter() {
    abandon();
}

// The package writer goes first because it uses the file that is given up next.
void XlsxWriter::abandon() {
    if (finished_) return;
    package_.reset();
    file_.abandon();
}

// Must come before the first sheet: the date shift and the sheet names, also those inside
// formulas, are taken from what is set here.
void XlsxWriter::summary(const host::DocumentSummary& summary) {
    dateBase_ = summary.dateBase;
    properties_ = workbookProperties(summary);
    naming_.nameAll(summary.sheetNames);
}

// Gathers the totals of all sheets written so far with the notes of the styles and additions,
// joined by semicolons. It is empty when there is nothing to tell, and complete only after the
// last sheet.
std::string XlsxWriter::note() const {
    std::vector<std::string> notes;
    if (styledEmptyLeftOut_)
        notes.push_back("the fills and borders of empty cells past the first " + std::to_string(kMostStyledEmptyCells) +
                        " were left out (a limit on what style runs may add to a workbook)");
    if (textsCut_)
        notes.push_back(std::to_string(textsCut_) + (textsCut_ == 1 ? " text was" : " texts were") +
                        " cut to the 32,767 characters a cell holds");
    if (notNumbers_)
        notes.push_back(std::to_string(notNumbers_) + (notNumbers_ == 1 ? " value is" : " values are") +
                        " no finite number and written as the error #NUM!");
    if (mergesDropped_)
        notes.push_back(std::to_string(mergesDropped_) + (mergesDropped_ == 1 ? " merged area" : " merged areas") +
                        " over another one or past the workbook's last row or column were left out");
    for (const std::string& n : styles_.notes()) notes.push_back(n);
    for (std::string& n : additionNotes()) notes.push_back(std::move(n));
    for (const WorkbookProperties::Named& p : properties_.named)
        if (fittedCustomValue(p.value).size() != p.value.size())
            notes.push_back("the custom property \"" + p.name + "\" was shortened to " +
                            std::to_string(kMaxCustomCharacters) + " characters, as much as a workbook holds");
    std::string out;
    for (const std::string& n : notes) out += (out.empty() ? "" : "; ") + n;
    return out;
}

// The sheet's place in sheetNames_, counted from 1, is its number everywhere: in its part's name,
// its sheetId and its relationship id. The name must therefore be added before the sheet is
// written. The memory kept until the workbook closes is claimed before any of it is used.
void XlsxWriter::sheetDone(host::Sheet& sheet) {
    memory_.keep(kBytesPerSheet + sheet.name.size());
    const std::string name = naming_.nameOf(sheet);
    sheetNames_.push_back(name);
    writeSheet(sheet, uint32_t(sheetNames_.size()));
}

// Writes one worksheet part, then its relationships, then the parts its additions ask for. The
// elements follow the order the worksheet schema prescribes: dimension, views, default height,
// columns, rows, merged areas, and then what the additions write; moving one makes the sheet
// invalid.
void XlsxWriter::writeSheet(const host::Sheet& sheet, uint32_t number) {
    PackageWriter& package = *package_;
    // Days between the document's day 0 and the workbook's. A date base of 2416481 gives 1462, so
    // a day stored as 0 is written as 1462.
    const double shift = static_cast<double>(dateBase_ - kWorkbookDateBase);
    // This has to come before any row: it gives the sheet's styles their format numbers while one
    // thread is at work, and the RowWriters afterwards only read them.
    numberSheetStyles(styles_, sheet);
    const std::string part = "xl/worksheets/sheet" + std::to_string(number) + ".xml";
    package.beginPart(part, std::string(kContentType) + "spreadsheetml.worksheet+xml");
    XmlOut& out = package.out();
    out.put(kXmlHeader);
    out.put("<worksheet xmlns=\"");
    out.put(kMainNamespace);
    out.put("\" xmlns:r=\"");
    out.put(kRelationshipNamespace);
    out.put("\"><dimension ref=\"A1");
    // A sheet of at most one cell keeps the plain A1. Raising a count of 0 to 1 keeps the unsigned
    // subtraction from wrapping: 5 rows and 0 columns give A1:A5.
    if (sheet.rows > 1 || sheet.columns > 1) {
        out.put(':');
        putCellName(out, std::min(std::max(sheet.columns, 1u) - 1, kLastColumn), std::max(sheet.rows, 1u) - 1);
    }
    out.put(number == 1 ? "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                        : "\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>");
    // Rows of the common height take the sheet's default; every row written
    // says its own height too, for readers that look no further.
    const uint32_t defaultHeight = commonHeight(sheet.rowHeights);
    out.put("<sheetFormatPr defaultRowHeight=\"");
    // A height of 0 means that no common height was found; the default is then 15 points and is
    // not marked as custom.
    if (defaultHeight != 0) {
        out.putNumber(rowPoints(defaultHeight));
        out.put("\" customHeight=\"1\"/>");
    } else {
        out.put("15\"/>");
    }
    bool columns = false;
    for (const auto& run : sheet.columnWidths) {
        // Stopping here relies on the width runs being in ascending order. A run that starts
        // inside the limit and ends past it is shortened below: 16380 to 20000 becomes 16381 to
        // 16384. The cols element is opened by the first run written, as an empty one is not
        // allowed.
        if (run.first > kLastColumn) break;
        out.put(columns ? "<col min=\"" : "<cols><col min=\"");
        columns = true;
        out.put(uint64_t(run.first) + 1);
        out.put("\" max=\"");
        out.put(uint64_t(std::min(run.last, kLastColumn)) + 1);
        out.put("\" width=\"");
        out.putNumber(columnCharacters(run.twips));
        out.put("\" customWidth=\"1\"/>");
    }
    if (columns) out.put("</cols>");
    out.put("<sheetData>");

    // Rows below the last with cells whose empty cells show a fill or a
    // border; a run that goes on to the sheet's last row is the column's
    // look, not a cell's.
    const uint32_t sheetEnd = sheet.rowHeights.empty() ? kLastRow : sheet.rowHeights.back().last;
    uint32_t lastStyled = 0;
    uint64_t styledBound = 0; // the most styled empty cells the rows with cells may take
    for (const host::StyleRun& run : sheet.styleRuns) {
        if (!styles_.showsWhenEmpty(run.style)) continue;
        // With 10 rows of cells, a run over rows 5 to 20 sets lastStyled to 20, and rows 10 to 20
        // are written after the others. A run that reaches sheetEnd does not count.
        if (run.last >= sheet.rows && run.last < sheetEnd && run.last <= kLastRow) lastStyled = std::max(lastStyled, run.last);
        // In the same example the run adds 9 - 5 + 1 = 5. Places that hold a cell are counted too,
        // so the sum is an upper bound. The test on run.first also makes sure that sheet.rows is
        // at least 1 before 1 is taken from it.
        if (run.first < sheet.rows) styledBound += uint64_t(std::min(run.last, sheet.rows - 1)) - run.first + 1;
    }
    // What earlier sheets have left of the workbook's limit. The subtraction cannot wrap, because
    // each way of writing rows below stays within this room.
    const uint64_t styledRoom = kMostStyledEmptyCells - styledEmptyCells_;
    auto account = [&](const RowWriter& w) {
        styledEmptyCells_ += w.styledEmpty;
        styledEmptyLeftOut_ |= w.styledEmptyLeftOut;
        textsCut_ += w.textsCut;
        notNumbers_ += w.notNumbers;
    };
    const uint32_t rowsWritten = std::min(sheet.rows, kLastRow + 1);
    // Several threads are used only if even the upper bound fits the room. Otherwise the limit may
    // be reached midway, which takes one running count over the rows in order, so a single thread
    // writes them all.
    const SheetStretches stretches(sheet, rowsWritten, styledBound <= styledRoom ? sheetThreads_ : 1, memory_);
    if (stretches.count > 1) {
        const std::vector<size_t> readable = sheet.readableRunEnds();
        // Guards the list of finished writers. They are added in the order the threads end, which
        // does not matter since account() merely sums them. The shared styles need no lock, being
        // only read here.
        std::mutex mutex;
        std::vector<RowWriter> done;
        writeStretchesAside(out, stretches.count, stretches.helpers, [&](size_t i, XmlOut& to) {
            // No room is set here, so this writer has no limit of its own; the bound checked above
            // makes one unnecessary.
            RowWriter w(sheet, styles_, naming_.renames(), shift);
            sheet.forEachRowIn(stretches.first(i), stretches.first(i + 1), readable,
                               [&](uint32_t row, std::span<const host::Cell* const> cells) { w.row(to, row, cells); });
            std::lock_guard lock(mutex);
            done.push_back(std::move(w));
        });
        for (const RowWriter& w : done) account(w);
    } else {
        RowWriter w(sheet, styles_, naming_.renames(), shift);
        w.styledEmptyRoom = styledRoom;
        sheet.forEachRow([&](uint32_t row, std::span<const host::Cell* const> cells) {
            // The stretches are built from rowsWritten and so end at the workbook's last row; this
            // way visits all rows and has to check each one.
            if (row <= kLastRow) w.row(out, row, cells);
        });
        account(w);
    }
    // Skipped once the limit has been hit, since nothing more would fit. The new writer gets the
    // room that is left after the rows above, and the loop ends at the first row that loses a cell
    // instead of running through all that remain.
    if (!styledEmptyLeftOut_) {
        RowWriter w(sheet, styles_, naming_.renames(), shift);
        w.styledEmptyRoom = kMostStyledEmptyCells - styledEmptyCells_;
        for (uint32_t row = sheet.rows; row <= lastStyled && !w.styledEmptyLeftOut; ++row) w.row(out, row, {});
        account(w);
    }
    out.put("</sheetData>");

    const ResolvedMerges merges = resolveMerges(sheet.merges, kLastRow, kLastColumn);
    mergesDropped_ += merges.overlapping + merges.outside;
    // The element is written only with something in it, as an empty mergeCells is not allowed.
    if (!merges.kept.empty()) {
        out.put("<mergeCells count=\"");
        out.put(uint64_t(merges.kept.size()));
        out.put("\">");
        for (const host::MergedRange& m : merges.kept) {
            out.put("<mergeCell ref=\"");
            putCellName(out, m.firstColumn, m.firstRow);
            out.put(':');
            putCellName(out, m.lastColumn, m.lastRow);
            out.put("\"/>");
        }
        out.put("</mergeCells>");
    }
    // Additions write into the worksheet while it is still open, after the merged areas. The
    // relationships and later parts they ask for are collected in the context and written once the
    // worksheet part has ended.
    XlsxSheetContext context(out, number, naming_.byIndex());
    for (const auto& addition : additions_) addition->sheetEnd(sheet, context);
    out.put("</worksheet>");
    package.endPart();
    sheetHasRelationships_.push_back(!context.relationships_.empty());
    // A sheet without relationships gets no such part. The ids here must be the ones relate()
    // handed out, as the worksheet already refers to them.
    if (!context.relationships_.empty()) {
        package.beginPart("xl/worksheets/_rels/sheet" + std::to_string(number) + ".xml.rels",
                          "application/vnd.openxmlformats-package.relationships+xml");
        XmlOut& rels = package.out();
        rels.put(kXmlHeader);
        rels.put("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
        for (size_t i = 0; i < context.relationships_.size(); ++i) {
            rels.put("<Relationship Id=\"rId");
            rels.put(uint64_t(i) + 1);
            rels.put("\" Type=\"");
            rels.attribute(context.relationships_[i].first);
            rels.put("\" Target=\"");
            rels.attribute(context.relationships_[i].second);
            rels.put("\"/>");
        }
        rels.put("</Relationships>");
        package.endPart();
    }
    // These run after the worksheet and its relationships have ended, so that they can begin parts
    // of their own in the package.
    for (auto& write : context.after_) write(package);
}

// Writes everything that depends on all sheets being done, so it is called once, from finish().
// Styles wait until here because each sheet may add formats. The switch to Unwritable::Replace
// comes after workbook.xml, so the sheet names there are still written under Escape.
void XlsxWriter::writeWorkbookParts() {
    PackageWriter& package = *package_;
    const std::string types = kContentType;

    package.beginPart("xl/styles.xml", types + "spreadsheetml.styles+xml");
    styles_.write(package.out());
    package.endPart();

    package.beginPart("xl/workbook.xml", types + "spreadsheetml.sheet.main+xml");
    XmlOut& out = package.out();
    out.put(kXmlHeader);
    out.put("<workbook xmlns=\"");
    out.put(kMainNamespace);
    out.put("\" xmlns:r=\"");
    out.put(kRelationshipNamespace);
    out.put("\"><workbookPr/><bookViews><workbookView/></bookViews><sheets>");
    // The ids must match the loop over the workbook's relationships below: sheet i has rId i + 1
    // in both, and that one points to the part writeSheet() named with the same number.
    for (size_t i = 0; i < sheetNames_.size(); ++i) {
        out.put("<sheet name=\"");
        out.attribute(sheetNames_[i]);
        out.put("\" sheetId=\"");
        out.put(uint64_t(i) + 1);
        out.put("\" r:id=\"rId");
        out.put(uint64_t(i) + 1);
        out.put("\"/>");
    }
    // fullCalcOnLoad asks the reader to compute all formulas on opening, so the cached results
    // serve only until then.
    out.put("</sheets><calcPr calcId=\"0\" fullCalcOnLoad=\"1\"/></workbook>");
    package.endPart();

    package.beginPart("xl/_rels/workbook.xml.rels", "");
    XmlOut& rels = package.out();
    rels.put(kXmlHeader);
    rels.put("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    for (size_t i = 0; i < sheetNames_.size(); ++i) {
        rels.put("<Relationship Id=\"rId");
        rels.put(uint64_t(i) + 1);
        rels.put("\" Type=\"");
        rels.put(kRelationshipType);
        rels.put("worksheet\" Target=\"worksheets/sheet");
        rels.put(uint64_t(i) + 1);
        rels.put(".xml\"/>");
    }
    // The styles take the first id after the sheets: with three sheets, rId4.
    rels.put("<Relationship Id=\"rId");
    rels.put(uint64_t(sheetNames_.size()) + 1);
    rels.put("\" Type=\"");
    rels.put(kRelationshipType);
    rels.put("styles\" Target=\"styles.xml\"/></Relationships>");
    package.endPart();

    // The package's properties: those it has a place for, then the rest by name.
    package.out().setUnwritable(Unwritable::Replace);
    const WorkbookProperties& p = properties_;
    package.beginPart("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    XmlOut& core = package.out();
    core.put(kXmlHeader);
    core.put("<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
             "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
             "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">");
    putTextElement(core, "dc:title", p.title);
    putTextElement(core, "dc:subject", p.subject);
    putTextElement(core, "dc:creator", p.creator);
    putTextElement(core, "cp:keywords", p.keywords);
    putTextElement(core, "dc:description", p.description);
    putTextElement(core, "cp:lastModifiedBy", p.modifier);
    // Dates are written only when known, because an empty element is not a valid W3CDTF date.
    if (!p.created.empty()) putTextElement(core, "dcterms:created", w3cdtf(p.created), " xsi:type=\"dcterms:W3CDTF\"");
    if (!p.modified.empty()) putTextElement(core, "dcterms:modified", w3cdtf(p.modified), " xsi:type=\"dcterms:W3CDTF\"");
    if (!p.printed.empty()) putTextElement(core, "cp:lastPrinted", w3cdtf(p.printed));
    putTextElement(core, "cp:revision", p.revision);
    core.put("</cp:coreProperties>");
    package.endPart();

    package.beginPart("docProps/app.xml", types + "extended-properties+xml");
    XmlOut& app = package.out();
    app.put(kXmlHeader);
    app.put("<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
            "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"><Application>");
    app.put(kApplication);
    app.put("</Application>");
    if (!p.editingTime.empty()) { // in whole minutes; the seconds stay in a custom property
        const std::string& t = p.editingTime;
        app.put("<TotalTime>");
        // Expects two digits of hours, one separator and two digits of minutes at the start:
        // 02:05:30 gives 2 * 60 + 5 = 125. stoul() throws if a part does not begin with a number.
        app.put(uint64_t(std::stoul(t.substr(0, 2)) * 60 + std::stoul(t.substr(3, 2))));
        app.put("</TotalTime>");
    }
    app.put("<DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>");
    if (!sheetNames_.empty()) {
        // The heading pair says how many worksheet titles follow, so its count and the size of the
        // title list must both be the number of sheets.
        app.put("<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr>"
                "</vt:variant><vt:variant><vt:i4>");
        app.put(uint64_t(sheetNames_.size()));
        app.put("</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"");
        app.put(uint64_t(sheetNames_.size()));
        app.put("\" baseType=\"lpstr\">");
        for (const std::string& name : sheetNames_) putTextElement(app, "vt:lpstr", name);
        app.put("</vt:vector></TitlesOfParts>");
    }
    app.put("<LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
            "<HyperlinksChanged>false</HyperlinksChanged></Properties>");
    package.endPart();

    // The editing time with its seconds, under a name no other takes.
    std::vector<WorkbookProperties::Named> named = p.named;
    if (!p.editingTime.empty()) {
        std::string name = "Editing time";
        // Tries Editing time, then Editing time 2, Editing time 3 and so on until no property has
        // the name; custom property names have to differ. The search ends because the list is
        // finite.
        for (unsigned n = 2; std::any_of(named.begin(), named.end(), [&](const auto& e) { return e.name == name; }); ++n)
            name = "Editing time " + std::to_string(n);
        // Goes into the local copy, in front, so it gets the first pid; properties_ itself stays
        // as it was.
        named.insert(named.begin(), {host::property::kEditingTime, name, p.editingTime});
    }
    if (!named.empty()) {
        package.beginPart("docProps/custom.xml", types + "custom-properties+xml");
        XmlOut& custom = package.out();
        custom.put(kXmlHeader);
        custom.put("<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
                   "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">");
        uint64_t pid = 2; // the first a custom property may take
        for (const WorkbookProperties::Named& property : named) {
            custom.put("<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"");
            custom.put(pid++);
            custom.put("\" name=\"");
            custom.attribute(property.name);
            custom.put("\"><vt:lpwstr>");
            custom.text(fittedCustomValue(property.value));
            custom.put("</vt:lpwstr></property>");
        }
        custom.put("</Properties>");
        package.endPart();
    }

    package.beginPart("_rels/.rels", "");
    XmlOut& root = package.out();
    root.put(kXmlHeader);
    root.put("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"");
    root.put(kRelationshipType);
    root.put("officeDocument\" Target=\"xl/workbook.xml\"/><Relationship Id=\"rId2\" "
             "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
             "Target=\"docProps/core.xml\"/><Relationship Id=\"rId3\" Type=\"");
    root.put(kRelationshipType);
    root.put("extended-properties\" Target=\"docProps/app.xml\"/>");
    // Tests the same list as the custom part above, so the relationship exists exactly when its
    // target does.
    if (!named.empty()) {
        root.put("<Relationship Id=\"rId4\" Type=\"");
        root.put(kRelationshipType);
        root.put("custom-properties\" Target=\"docProps/custom.xml\"/>");
    }
    root.put("</Relationships>");
    package.endPart();

    // The index of every part's content type, last, once they are all known.
    package.beginPart("[Content_Types].xml", "");
    XmlOut& index = package.out();
    index.put(kXmlHeader);
    index.put("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
    for (const PackageWriter::Part& part : package.parts()) {
        // Parts without a type of their own and relationship parts are covered by the two defaults
        // above. The test on the name is needed as well, because the sheets' relationship parts
        // are begun with a media type.
        if (part.mediaType.empty() || part.name.ends_with(".rels")) continue;
        index.put("<Override PartName=\"/");
        index.attribute(part.name);
        index.put("\" ContentType=\"");
        index.attribute(part.mediaType);
        index.put("\"/>");
    }
    index.put("</Types>");
    package.endPart();
}

void XlsxWriter::objects(const host::DocumentObjects& objects) {
    for (const auto& addition : additions_) addition->objects(objects);
}

// One addition that can carry the kind is enough; with no additions the answer is false.
bool XlsxWriter::carries(host::ObjectKind kind) const {
    for (const auto& addition : additions_)
        if (addition->carries(kind)) return true;
    return false;
}

std::vector<std::string> XlsxWriter::additionNotes() const {
    std::vector<std::string> notes;
    for (const auto& addition : additions_)
        for (std::string& note : addition->notes()) notes.push_back(std::move(note));
    return notes;
}

// The additions' last parts come first, so that the content type index lists them. The package is
// closed and released before the file it writes to is committed. finished_ is set last: if any
// step throws, the destructor still gives up the file.
void XlsxWriter::finish() {
    for (const auto& addition : additions_) addition->workbookEnd(*package_, naming_.byIndex());
    writeWorkbookParts();
    package_->close();
    package_.reset();
    file_.commit();
    finished_ = true;
}

} // namespace sdc::conv
