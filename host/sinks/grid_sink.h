// Rebuilds the filter's output as sheets of cells and a document summary.
// Cells arrive column by column; a sheet keeps only the cells that exist (in
// that order) and is read back row by row, so memory and time grow with the
// cells, never with rows x columns. Sheets are handed on one at a time as
// each ends.
#pragma once

#include "host/objects/document_objects.h"
#include "host/values/character_set.h"
#include "host/values/document_summary.h"
#include "host/values/memory_budget.h"
#include "host/sinks/output_sink.h"
#include "host/values/pod_array.h"
#include "host/values/shown_text.h"
#include "interface/filter_abi.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sdc::host {

// Boolean: a truth value the filter marked (workbook calls), kept as its number.
enum class CellKind : uint8_t { Number, Date, Time, DateTime, Text, Boolean };

// A cell style as the workbook calls describe it: the fields of
// OutCellStyle (filter_abi.h, SDC_STYLE_NOT_GIVEN where the style does not
// say) and the font's name in UTF-8.
struct CellStyle {
    uint32_t fields[kStyleFieldCount];
    std::string font;
    std::string numberFormat; // its number format's code in workbook syntax; empty where unknown
    uint32_t field(CellStyleField f) const { return fields[f]; }
    bool given(CellStyleField f) const { return fields[f] != SDC_STYLE_NOT_GIVEN; }
};

// A number format as the workbook calls describe it: its key, type word
// and code (UTF-8, empty where not known) in the keywords of language; and,
// where the host asked for them (option 117), its sub-formats with their
// parts, as the document's table keeps them.
struct NumberFormatDescription {
    uint32_t key = 0, type = 0, language = SDC_STYLE_NOT_GIVEN;
    std::string code;
    std::vector<FormatSection> sections;
};

// Stretches of one column's rows in one style; the rest has the default style.
struct StyleRun {
    uint32_t column, first, last, style;
};

struct MergedRange {
    uint32_t firstColumn, firstRow, lastColumn, lastRow;
};

// A character attribute of a text cell (an edit cell's, OutTextRun): its
// stretch of the text [first, end) in characters, its kind (TextRunKind)
// and value; a font's name in the sheet's run fonts.
struct TextRun {
    uint32_t cell; // index into the sheet's cells
    uint32_t first, end;
    uint32_t kind;
    uint32_t value, proportion;
    uint32_t fontOffset, fontLength;
};

struct Cell {
    uint32_t row;
    uint16_t column;
    CellKind kind;
    bool hasFormula; // the sheet keeps the formula that computed it (Sheet::formula)
    union {
        double number;
        struct {
            uint32_t offset, length; // into the sheet's text store
        } text;
    };
};
static_assert(sizeof(Cell) == 16);

// What a salvage leaves out of a sheet's cells (OutCellLeftOut), by why:
// either of them makes the output incomplete.
struct CellsLeftOut {
    uint64_t cut = 0;        // cells left out whole: the end of the stream cuts them
    uint64_t formatLost = 0; // numbers given without their format, which may make them dates or times

    uint64_t total() const { return cut + formatLost; }
    CellsLeftOut& operator+=(const CellsLeftOut& other) {
        cut += other.cut;
        formatLost += other.formatLost;
        return *this;
    }
};

class Sheet {
public:
    // Among the document's sheets from 0 with workbook calls (which report
    // the sheets without cells too), else among the sheets with cells.
    uint32_t index = 0;
    std::string name;   // UTF-8
    uint32_t rows = 0, columns = 0;
    uint64_t cellCount = 0; // also counted for a sheet whose cells were not kept
    // Cells of a damaged sheet that lie beyond the rows times columns its
    // labels and table info announced; left out, since each would widen
    // every row.
    uint64_t cellsOutside = 0;
    // Cells a salvage left out, since the damage may have changed them.
    CellsLeftOut leftOut;
    bool kept = true;
    // Column widths and row heights in twips, as the document gives them
    // (workbook calls): runs in order, each [first, last] inclusive.
    struct SizeRun {
        uint32_t first, last, twips;
    };
    std::vector<SizeRun> columnWidths, rowHeights;
    std::vector<StyleRun> styleRuns; // in column order, rows ascending within a column
    std::vector<MergedRange> merges;

    const PodArray<Cell>& cells() const { return cells_; } // column by column
    std::string_view text(const Cell& cell) const { return {texts_.data() + cell.text.offset, cell.text.length}; }
    // The expression of a formula cell (A1 syntax, UTF-8, no leading '='),
    // or empty for a cell of this sheet without one.
    std::string_view formula(const Cell& cell) const { return cell.hasFormula ? formulaOf(cell) : std::string_view(); }
    // The character attributes of a text cell, in the order they came;
    // empty for a cell without any (workbook receivers only).
    std::span<const TextRun> textRuns(const Cell& cell) const;
    std::string_view runFont(const TextRun& run) const { return {runFonts_.data() + run.fontOffset, run.fontLength}; }
    bool hasTextRuns() const { return !textRuns_.empty(); }

    // Calls visit(row, cells) for every row from 0 to rows - 1, with the row's
    // cells in column order (an empty span for an empty row). Cells at or
    // beyond rows are not visited.
    template <class Visit>
    void forEachRow(Visit&& visit) const;

    // Whether forEachRowIn can read any stretch of rows on its own: a sheet
    // that fills most of its columns' rows. Several threads may read one
    // such sheet at once, each its own stretch.
    bool rowsReadableInStretches() const { return uint64_t(runStarts_.size()) * rows <= 2 * uint64_t(cells_.size()); }
    // Where each column's run stops being readable in row order; found once
    // for all the stretches of a sheet.
    std::vector<size_t> readableRunEnds() const;
    // As forEachRow, for the rows from begin to end - 1 only.
    template <class Visit>
    void forEachRowIn(uint32_t begin, uint32_t end, std::span<const size_t> readable, Visit&& visit) const;

    void clear();
    void swap(Sheet& other) noexcept;
    // Gives back the room its arrays hold past its cells and texts, for a
    // sheet kept whole once complete (a receiver that keeps every sheet):
    // each array starts at a few kilobytes.
    void shrinkToFit();
    // The memory its cells, texts and formulas take.
    uint64_t heldBytes() const;
    // What forEachRow takes besides, while it reads the sheet back.
    uint64_t rowReadingBytes() const;

private:
    friend class GridSink;
    std::string_view formulaOf(const Cell& cell) const;
    PodArray<Cell> cells_;
    PodArray<char> texts_;          // UTF-8 once the sheet is complete
    PodArray<uint32_t> runStarts_; // index of the first cell of each column's run
    // The cells with a formula, in the order of cells_, and their texts.
    struct Formula {
        uint32_t cell; // index into cells_
        uint32_t offset, length;
    };
    PodArray<Formula> formulas_;
    PodArray<char> formulaTexts_; // UTF-8 once the sheet is complete
    PodArray<TextRun> textRuns_;  // by cell, as they came
    PodArray<char> runFonts_;     // UTF-8
};

// Gets the document as it is rebuilt. Calls come from inside the filter's
// output calls; exceptions are caught there, end the document and come back
// from GridSink::rethrowFailure.
class DocumentReceiver {
public:
    virtual ~DocumentReceiver() = default;
    // Once, when the first sheet begins its cells (the summary comes first).
    virtual void summary(const DocumentSummary&) {}
    // The objects on the sheets (option 118), once, right after the summary,
    // when the document has any. Their sheets may be any the document has,
    // also those reported later, or none (a page past the last sheet).
    virtual void objects(const DocumentObjects&) {}
    // Each cell style, once, before the sheet that first uses it is done.
    virtual void cellStyle(const CellStyle&) {}
    // Whether the cells of a sheet should be kept; a sheet not kept is still
    // reported to sheetDone, without cells.
    virtual bool wantsCells(uint32_t /*index*/, const std::string& /*name*/) { return true; }
    // A sheet is complete. The receiver may take its content (Sheet::swap).
    virtual void sheetDone(Sheet& sheet) = 0;
    // True when the receiver needs nothing more of the document.
    virtual bool satisfied() const { return false; }
    // Whether it keeps how the sheets look (cell styles, merged areas, widths
    // and heights): only then are those workbook calls asked for.
    virtual bool keepsLook() const { return false; }
    // Whether it keeps the character attributes of texts (OutTextRun).
    virtual bool keepsTextRuns() const { return false; }
    // Whether it shows numbers through their formats: the cell styles,
    // their runs and the number formats are then asked for, with the
    // formats' sub-formats.
    virtual bool wantsNumberFormats() const { return false; }
    // Each number format a style uses, whole, before that style.
    virtual void numberFormat(const NumberFormatDescription&) {}
    // The language of the document's system formats, before the first format.
    virtual void formatLanguage(uint32_t /*language*/) {}
};

// Where the filter stopped reading a sheet's cells (OutReadStopped).
struct ReadStop {
    int64_t sheet;    // from 0, as the grid counts the sheets it rebuilds
    uint32_t column;  // of the block being read
    uint32_t unit;    // what was being read: kStoppedIn...
    uint32_t offset;  // in the document stream
    uint32_t cause;   // kStoppedBy...
};

class GridSink final : public OutputSink {
public:
    GridSink(const CharacterSet& characters, DocumentReceiver& receiver);

    // The budget the sheet being rebuilt is held in (its cells, texts and
    // formulas, and at its end what reading it back by rows takes), beside
    // what the receiver keeps in it; past it the document fails with
    // MemoryLimitError. Without one, no limit.
    void useMemoryBudget(MemoryBudget& budget) { budget_ = &budget; }
    // Where the embedded objects' storages are read (the document's file),
    // and the storages it holds, of which a chart or formula that no object
    // places gets a note; without it every embedded object is of kind
    // other. Given only where the filter is asked for the objects.
    void useStoredObjects(StoredObjectLookup lookup, std::vector<std::string> storages = {}) {
        storedObjects_ = std::move(lookup);
        storages_ = std::move(storages);
    }
    // What the sheet being rebuilt takes now (the others are handed on as
    // each ends, and a sheet without cells holds only its name).
    uint64_t heldBytes() const;

    const DocumentSummary& summary() const { return summary_; }
    uint32_t sheetsSeen() const { return sheetsSeen_; }
    // True after a receiver or memory failure; the document then stops.
    bool failed() const { return failure_ != nullptr; }
    void rethrowFailure() const {
        if (failure_) std::rethrow_exception(failure_);
    }
    // Ends a sheet still open (a document that stopped before its end).
    void finish();
    // The first sheet (from 0) whose name never came: the filter did not
    // reach the sheet's own record, so its data ran past the end of the
    // stream or its lengths are wrong. -1 when every sheet had its name.
    int64_t firstSheetWithoutRecord() const { return firstUnnamed_; }
    // The sheets past those the document gives, as the filter counted them
    // (option 121); 0 when there are none or they were not counted.
    uint32_t sheetsPastIndex() const { return sheetsPastIndex_; }
    // Where the filter said reading a sheet's cells first stopped (option
    // 121), the sheet counted as firstSheetWithoutRecord counts it; null
    // when it did not say.
    const ReadStop* readStop() const { return readStop_ ? &*readStop_ : nullptr; }
    // Where the filter found the document's records not ending with the
    // document body (option 121): the sheets after that place are not read.
    const ReadStop* recordsStop() const { return recordsStop_ ? &*recordsStop_ : nullptr; }

    int32_t outChar(int32_t code) override {
        // Most calls are a byte of a kept cell text with room left in the
        // store: here, to be inlined into the output routine; the rest goes
        // the guarded way.
        PodArray<char>& texts = sheet_.texts_;
        if (textKept_ && texts.size() < texts.capacity()) [[likely]] {
            texts.push_back(static_cast<char>(code));
            return 0;
        }
        return outCharGuarded(code);
    }
    int32_t outText(const char* bytes, uint32_t count) override {
        // A kept cell's text with room left goes into the store at once.
        PodArray<char>& texts = sheet_.texts_;
        if (textKept_ && count <= texts.capacity() - texts.size()) [[likely]] {
            texts.append(bytes, count);
            return 0;
        }
        return outTextGuarded(bytes, count);
    }
    // The calls of a plain cell placed in the run of the cell before it take
    // the quick way, inlined into the output routines: most cells of a sheet
    // are such. The rest, and anything unusual, go the guarded way.
    int32_t outSpecialChar(int32_t code) override {
        if (code == kSpecialCellEnd && !failure_) [[likely]] {
            text_ = Text::None; // the cell's content is complete
            textKept_ = false;
            return 0;
        }
        return outSpecialCharGuarded(code);
    }
    int32_t outBreak(int32_t kind, int32_t zero) override {
        // While cells take the quick way nothing failed and no formula or
        // text run waits for the next cell: the end of a cell has nothing to drop.
        if (kind == kBreakCellEnd && quickCells_) [[likely]] {
            text_ = Text::None;
            textKept_ = false;
            return 0;
        }
        return outBreakGuarded(kind, zero);
    }
    int32_t outColumnListBegin() override;
    int32_t outColumnListEnd() override { return 0; }
    int32_t outSectionType(int32_t type, int32_t flag, int32_t zero) override;
    int32_t outSectionName(const char* name) override;
    int32_t outTableInfo(const uint32_t* info) override;
    int32_t outTagBegin(uint32_t tag, int32_t item, const int32_t* itemCopy) override;
    int32_t outTagEnd(uint32_t tag, int32_t item) override;
    int32_t outColumnLabel(const uint16_t* codes, int32_t characterSet, int32_t count, uint32_t* word) override;
    int32_t outColumnSetting(int32_t, uint32_t, int32_t) override { return 0; }
    int32_t outSkipCells(int32_t count, int32_t a, int32_t b, int32_t c) override;
    int32_t outTextCell(int32_t a, int32_t b, int32_t c) override {
        // The text before it, which ends here, must be too short to be shared.
        PodArray<char>& texts = sheet_.texts_;
        if (quickCells_ && texts.size() <= UINT32_MAX &&
            (openText_ == SIZE_MAX || texts.size() - sheet_.cells_[openText_].text.offset < kSharedTextFrom))
            [[likely]] {
            if (openText_ != SIZE_MAX) {
                Cell& open = sheet_.cells_[openText_];
                open.text.length = static_cast<uint32_t>(texts.size() - open.text.offset);
            }
            openText_ = sheet_.cells_.size();
            Cell cell = quickCell(CellKind::Text);
            cell.text = {static_cast<uint32_t>(texts.size()), 0};
            sheet_.cells_.pushInRoom(cell); // quickCells_ counts the room
            text_ = Text::Cell;
            textKept_ = true;
            return 0;
        }
        return outTextCellGuarded(a, b, c);
    }
    int32_t outDataCell(int32_t kind, int32_t, int32_t subKind) override {
        if (failure_) return 1; // a stop request wherever the filter listens
        pendingData_ = booleanNext_ ? CellKind::Boolean : CellKind::Number;
        booleanNext_ = false;
        if (kind == kDataCellFormatted && subKind == kDataFormatDate) pendingData_ = CellKind::Date;
        if (kind == kDataCellFormatted && subKind == kDataFormatTime) pendingData_ = CellKind::Time;
        if (kind == kDataCellFormatted && subKind == kDataFormatDateTime) pendingData_ = CellKind::DateTime;
        text_ = Text::None;
        textKept_ = false;
        return 0;
    }
    int32_t outDataValue(int32_t kind, int32_t zero, const void* value) override {
        if (quickCells_ && value) [[likely]] {
            Cell cell = quickCell(pendingData_);
            cell.number = littleEndianDouble(value);
            sheet_.cells_.pushInRoom(cell); // quickCells_ counts the room
            return 0;
        }
        return outDataValueGuarded(kind, zero, value);
    }
    int32_t outSetAttribute(int32_t attribute, int32_t value, int32_t a, int32_t b) override;
    int32_t outExtension(uint16_t number, const uint32_t* values, int32_t count, const char* text) override;
    void entryResult(EntryPoint, int32_t) override {}
    bool abandoned() const override { return failure_ != nullptr || receiver_.satisfied(); }
    std::span<const HostOutputRoutine> outputRoutines() const override;

private:
    enum class Text { None, Cell, Property, PropertyName, Ignored };

    template <class Body>
    int32_t guarded(Body&& body) noexcept;
    int32_t outSpecialCharGuarded(int32_t code);
    int32_t outBreakGuarded(int32_t kind, int32_t zero);
    int32_t outTextCellGuarded(int32_t a, int32_t b, int32_t c);
    int32_t outDataValueGuarded(int32_t kind, int32_t zero, const void* value);
    // The next cell where quickCells_ allows: kept, no formula, placed in the
    // current run.
    Cell quickCell(CellKind kind) {
        --quickCells_;
        ++sheet_.cellCount;
        Cell cell;
        cell.row = static_cast<uint32_t>(row_++);
        cell.column = static_cast<uint16_t>(column_);
        cell.kind = kind;
        cell.hasFormula = false;
        return cell;
    }
    void countQuickCells();
    static double littleEndianDouble(const void* bytes) {
        double value;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&value, bytes, sizeof value);
        } else {
            const auto* b = static_cast<const unsigned char*>(bytes);
            uint64_t bits = 0;
            for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
            std::memcpy(&value, &bits, sizeof value);
        }
        return value;
    }
    void beginSheet();
    void endSheet();
    Cell* beginCell(CellKind kind); // null when the cell is not kept
    int32_t outCharGuarded(int32_t code);
    int32_t outTextGuarded(const char* bytes, uint32_t count);
    void endText();
    void keepFormula();
    void completeTexts();
    void completeFormulas();
    void addProperty();
    void sheetEntry(const uint32_t* values, int32_t count, const char* name);
    void giveSummary();
    void giveSheetWithoutCells(Sheet& sheet);
    void checkMemory() const;
    void shareText(Cell& cell);

    TextDecoder decoder_;
    DocumentReceiver& receiver_;
    DocumentSummary summary_;
    Sheet sheet_;
    bool inSheet_ = false;
    bool named_ = false;
    int64_t firstUnnamed_ = -1;
    uint32_t sheetsPastIndex_ = 0;
    std::optional<ReadStop> readStop_;
    std::optional<ReadStop> recordsStop_;
    bool summaryGiven_ = false;
    uint32_t sheetsSeen_ = 0;

    // Where the next cell lands. The filter counts positions, column * rows
    // + row; row and column follow each cell and skip without a division
    // per cell.
    uint64_t row_ = 0, column_ = 0;
    uint64_t runColumn_ = UINT64_MAX; // the column of the last kept cell's run
    // How many of the next cells are kept and land in the current run, with
    // room in the cells' array, within the announced positions, before the
    // column's last row and before the next look at the memory held: those
    // take the quick way. Set after each cell placed the guarded way; every
    // other guarded call makes it 0 (countQuickCells), so that it is never
    // more than 0 while a formula or a text run waits or after a failure.
    uint64_t quickCells_ = 0;
    uint32_t rowsForPlacement_ = 1;
    // Positions the sheet announced: its column labels times the rows of its
    // first table info; 0 when no labels came.
    uint64_t announcedPositions_ = 0;
    bool announced_ = false;
    CellKind pendingData_ = CellKind::Number;
    bool booleanNext_ = false; // the next number cell is a truth value
    std::string formulaNext_;  // the expression of the next cell, as the filter's bytes
    std::vector<TextRun> runsNext_; // the character attributes of the next text cell
    std::unordered_map<uint32_t, std::string> numberFormats_; // format key -> workbook code
    // The number format whose sub-formats are coming, handed on whole
    // at the next call that is not one of them.
    std::optional<NumberFormatDescription> pendingFormat_;
    void giveNumberFormat();
    ObjectCollector objects_;
    StoredObjectLookup storedObjects_;
    std::vector<std::string> storages_;
    // Sheets without cells reported before the summary: handed on right
    // after it, ahead of the first sheet with cells.
    std::vector<Sheet> waitingSheets_;

    Text text_ = Text::None;
    // A text cell's bytes go to the sheet's text store as they come, in the
    // document's character set; its length is known when the next text cell
    // begins or the sheet ends, and the sheet's texts are decoded at its end,
    // in one pass and only when a byte outside ASCII is among them.
    bool textKept_ = false;               // the current text cell takes bytes: only while text_ is Cell
                                          // and nothing failed, which is all the byte path asks
    size_t openText_ = SIZE_MAX;          // the last text cell, by index
    Property property_;
    int versionRank_ = 0; // of the last version field: author 0, comment 1, date 2

    MemoryBudget unlimited_;
    MemoryBudget* budget_ = &unlimited_;
    // The sheet's longer texts by the hash of their bytes: a text that comes
    // again (a document may give one long text to many cells) is kept once.
    struct SharedText {
        uint32_t offset, length;
    };
    // Texts at least this long are kept once however many cells hold them.
    static constexpr uint32_t kSharedTextFrom = 32;
    std::unordered_map<uint64_t, SharedText> sharedTexts_;

    std::exception_ptr failure_;
    std::vector<HostOutputRoutine> routines_; // those the receiver needs
};

inline std::vector<size_t> Sheet::readableRunEnds() const {
    // A run is read up to its first cell at or past the last row or not
    // below the cell before it (only a damaged document's changing row
    // count makes one): merging the runs row by row could never take such a
    // cell, nor any after it.
    const size_t runs = runStarts_.size();
    std::vector<size_t> ends(runs);
    for (size_t c = 0; c < runs; ++c) {
        const size_t last = c + 1 < runs ? runStarts_[c + 1] : cells_.size();
        size_t readable = runStarts_[c];
        for (int64_t previous = -1; readable < last; ++readable) {
            const uint32_t r = cells_[readable].row;
            if (r >= rows || int64_t(r) <= previous) break;
            previous = r;
        }
        ends[c] = readable;
    }
    return ends;
}

template <class Visit>
void Sheet::forEachRow(Visit&& visit) const {
    // Cells are stored in runs, one per column (a run's rows ascend), and
    // read back row by row keeping the order they arrived in. A sheet that
    // fills most of its runs' rows merges the runs' heads row by row; a
    // sparse one is sorted by row (a stable counting sort) so that the time
    // stays linear in its cells, whatever its height and width.
    const std::vector<size_t> readable = readableRunEnds();
    if (rowsReadableInStretches()) {
        forEachRowIn(0, rows, readable, visit);
        return;
    }
    const size_t runs = runStarts_.size();
    std::vector<size_t> starts(size_t(rows) + 1, 0);
    for (size_t c = 0; c < runs; ++c)
        for (size_t i = runStarts_[c]; i < readable[c]; ++i) ++starts[cells_[i].row + 1];
    size_t widest = 0;
    for (uint32_t r = 0; r < rows; ++r) {
        widest = std::max(widest, starts[r + 1]);
        starts[r + 1] += starts[r];
    }
    PodArray<uint32_t> order; // a sheet has at most 2^32 cells
    order.reserve(starts[rows]);
    {
        std::vector<size_t> next(starts.begin(), starts.end() - 1);
        for (size_t c = 0; c < runs; ++c)
            for (size_t i = runStarts_[c]; i < readable[c]; ++i)
                order.data()[next[cells_[i].row]++] = static_cast<uint32_t>(i);
    }
    std::vector<const Cell*> row(widest);
    for (uint32_t r = 0; r < rows; ++r) {
        const size_t begin = starts[r], count = starts[r + 1] - begin;
        for (size_t i = 0; i < count; ++i) row[i] = &cells_[order.data()[begin + i]];
        visit(r, std::span<const Cell* const>(row.data(), count));
    }
}

template <class Visit>
void Sheet::forEachRowIn(uint32_t begin, uint32_t end, std::span<const size_t> readable, Visit&& visit) const {
    // The runs' heads merged row by row. Within what is readable the rows
    // ascend, so each run's place at begin is found by halving.
    const size_t runs = runStarts_.size();
    if (end > rows) end = rows;
    std::vector<const Cell*> row(runs);
    // Where every run holds every row (a sheet without an empty cell), a
    // row's cells are each run's cell at that row: nothing to compare.
    bool full = true;
    for (size_t c = 0; c < runs && full; ++c) full = readable[c] - runStarts_[c] == rows;
    if (full) {
        std::vector<const Cell*> first(runs);
        for (size_t c = 0; c < runs; ++c) first[c] = cells_.data() + runStarts_[c];
        for (uint32_t r = begin; r < end; ++r) {
            for (size_t c = 0; c < runs; ++c) row[c] = first[c] + r;
            visit(r, std::span<const Cell* const>(row.data(), runs));
        }
        return;
    }
    std::vector<size_t> cursor(runs);
    for (size_t c = 0; c < runs; ++c)
        cursor[c] = size_t(std::partition_point(cells_.begin() + runStarts_[c], cells_.begin() + readable[c],
                                                [&](const Cell& cell) { return cell.row < begin; }) -
                           cells_.begin());
    for (uint32_t r = begin; r < end; ++r) {
        size_t count = 0;
        for (size_t c = 0; c < runs; ++c) {
            const size_t at = cursor[c];
            if (at < readable[c] && cells_[at].row == r) {
                row[count++] = &cells_[at];
                cursor[c] = at + 1;
            }
        }
        visit(r, std::span<const Cell* const>(row.data(), count));
    }
}

} // namespace sdc::host
