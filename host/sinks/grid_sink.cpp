/*
 * Builds one sheet at a time from the filter's output calls and hands it to a DocumentReceiver,
 * together with the document's summary, objects and formats. A section call opens a sheet, the
 * table info sets the row count, and cells then fill it column by column, while formulas and text
 * runs wait for the cell that follows them. Texts and formulas are gathered in the document's own
 * bytes and decoded when the sheet ends. The summary goes out once, before the first sheet. The
 * callbacks here run inside guarded, which keeps the first exception in failure_ and answers later
 * calls with a stop request; finish passes on whatever is still open.
 */
#include "host/sinks/grid_sink.h"

#include "host/values/number_format_code.h"

#include "host/sinks/output_routines.h"

#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>

namespace sdc::host {

namespace {

constexpr uint32_t kPropertyTag = SDC_TAG_PROPERTY;
constexpr uint32_t kPropertyNameTag = SDC_TAG_FIELD_NAME;
constexpr uint32_t kFormatTag = SDC_TAG_FORMAT;
// A sheet has at most 65536 rows; a count of 0 is 65536 wrapped to 16 bits.
constexpr uint32_t kMaxRows = 65536;
// The filter indexes at most 65,534 sheets; a name's index past it is no sheet's.
constexpr uint32_t kMostSheetNames = 65536;
// The held memory is looked at once every this many cells (a power of two).
constexpr size_t kCellsPerMemoryCheck = 4096;
// What one entry of the shared texts' table takes, roughly.
constexpr uint64_t kSharedTextEntryBytes = 32;

// Eight bytes at a time: once per sheet over all its text, instead of a
// note at every byte.
bool isAscii(std::string_view bytes) {
    // Bytes are ORed together, so one byte from 0x80 up leaves its top bit set to the end: 0x61
    // leaves no trace in the mask, 0xE9 does. The last few bytes go into the lowest byte, which
    // the mask covers too.
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        // memcpy lets the word be read from an address that is not aligned to 8.
        std::memcpy(&word, bytes.data() + i, 8);
        high |= word;
    }
    for (; i < bytes.size(); ++i) high |= static_cast<uint8_t>(bytes[i]);
    return (high & 0x8080808080808080u) == 0;
}

} // namespace

// Resets the sheet for the next one. A member added to Sheet has to be added here and in swap, or
// data of one sheet would show up in another. kept goes back to true, so cells that come before
// the table info are stored.
void Sheet::clear() {
    index = 0;
    name.clear();
    rows = columns = 0;
    cellCount = 0;
    cellsOutside = 0;
    leftOut = {};
    kept = true;
    columnWidths.clear();
    rowHeights.clear();
    styleRuns.clear();
    merges.clear();
    cells_.clear();
    texts_.clear();
    runStarts_.clear();
    formulas_.clear();
    formulaTexts_.clear();
    textRuns_.clear();
    runFonts_.clear();
}

void Sheet::swap(Sheet& other) noexcept {
    std::swap(index, other.index);
    name.swap(other.name);
    std::swap(rows, other.rows);
    std::swap(columns, other.columns);
    std::swap(cellCount, other.cellCount);
    std::swap(cellsOutside, other.cellsOutside);
    std::swap(leftOut, other.leftOut);
    std::swap(kept, other.kept);
    columnWidths.swap(other.columnWidths);
    rowHeights.swap(other.rowHeights);
    styleRuns.swap(other.styleRuns);
    merges.swap(other.merges);
    cells_.swap(other.cells_);
    texts_.swap(other.texts_);
    runStarts_.swap(other.runStarts_);
    formulas_.swap(other.formulas_);
    formulaTexts_.swap(other.formulaTexts_);
    textRuns_.swap(other.textRuns_);
    runFonts_.swap(other.runFonts_);
}

// Gives back spare room. Buffers may move, so references to cells and views of texts taken before
// the call must not be used after it.
void Sheet::shrinkToFit() {
    cells_.shrinkToFit();
    texts_.shrinkToFit();
    runStarts_.shrinkToFit();
    formulas_.shrinkToFit();
    formulaTexts_.shrinkToFit();
    textRuns_.shrinkToFit();
    runFonts_.shrinkToFit();
    columnWidths.shrink_to_fit();
    rowHeights.shrink_to_fit();
    styleRuns.shrink_to_fit();
    merges.shrink_to_fit();
}

// The cell must be an element of this sheet's cells_, not a copy, because its index is worked out
// from its address. Runs are sorted by cell, since beginCell appends them with growing indices, so
// two binary searches bound the range: with runs for cells 2, 5, 5 and 9, cell 5 gets the second
// and third.
std::span<const TextRun> Sheet::textRuns(const Cell& cell) const {
    if (textRuns_.empty() || cell.kind != CellKind::Text) return {};
    const auto index = static_cast<uint32_t>(&cell - cells_.data());
    const TextRun* begin = textRuns_.data();
    const TextRun* end = begin + textRuns_.size();
    const TextRun* first = std::lower_bound(begin, end, index, [](const TextRun& r, uint32_t i) { return r.cell < i; });
    const TextRun* last = std::upper_bound(first, end, index, [](uint32_t i, const TextRun& r) { return i < r.cell; });
    return {first, size_t(last - first)};
}

// Finds the cell's index by its address, as textRuns does, and so needs the element itself. A cell
// has at most one formula, and the view points into formulaTexts_, which holds undecoded bytes
// until completeFormulas has run.
std::string_view Sheet::formulaOf(const Cell& cell) const {
    const auto index = static_cast<uint32_t>(&cell - cells_.data());
    const Formula* end = formulas_.data() + formulas_.size();
    const Formula* f = std::lower_bound(formulas_.data(), end, index,
                                        [](const Formula& a, uint32_t i) { return a.cell < i; });
    // The search stops at the first formula not before the cell, which may belong to a later one:
    // with formulas at cells 3 and 8, cell 5 lands on 8 and gets an empty view.
    if (f == end || f->cell != index) return {};
    return {formulaTexts_.data() + f->offset, f->length};
}

GridSink::GridSink(const CharacterSet& characters, DocumentReceiver& receiver)
    : decoder_(characters), receiver_(receiver) {
    // A text byte is one store, no call; the calls of how sheets look only
    // for a receiver that keeps it, so that the filter reads nothing for them.
    const bool look = receiver_.keepsLook();
    const bool formats = receiver_.wantsNumberFormats();
    for (const HostOutputRoutine& r : outputRoutinesFor<GridSink>()) {
        const bool formatCall = r.number == kOutCellStyle || r.number == kOutStyleRun || r.number == kOutNumberFormat;
        const bool sectionCall = r.number == kOutNumberFormatSection || r.number == kOutFormatLanguage;
        // Widths and heights are asked for always: they place the objects on the sheets too.
        const bool lookCall = formatCall || r.number == kOutMergedRange;
        if (r.number == kOutTextRun && !receiver_.keepsTextRuns()) continue;
        // Section and language calls need a receiver that wants number formats. Styles, style runs
        // and formats pass for either wish, merged ranges for the look alone, and other routines
        // pass unasked. A receiver that wants formats but no look thus gets kOutCellStyle and not
        // kOutMergedRange.
        if (sectionCall ? formats : lookCall ? look || (formats && formatCall) : true) routines_.push_back(r);
    }
}

std::span<const HostOutputRoutine> GridSink::outputRoutines() const {
    return routines_;
}

// Keeps exceptions from crossing into the filter. The first one is stored in failure_ and answered
// with 1, and from then on the body is not run. quickCells_ is dropped first because the body may
// change what that count was based on.
template <class Body>
int32_t GridSink::guarded(Body&& body) noexcept {
    quickCells_ = 0; // counted again where a cell is placed
    if (failure_) return 1; // a stop request wherever the filter listens
    try {
        return body();
    } catch (...) {
        failure_ = std::current_exception();
        textKept_ = false; // no byte goes anywhere after a failure
        quickCells_ = 0;
        return 1;
    }
}

// Sets how many of the next cells can be placed without beginCell's checks. They must continue the
// current column run with no formula or text run waiting, and the smallest of the limits below
// wins.
void GridSink::countQuickCells() {
    quickCells_ = 0;
    if (!inSheet_ || !sheet_.kept || failure_ || column_ != runColumn_ || column_ > UINT16_MAX ||
        !formulaNext_.empty() || !runsNext_.empty())
        return;
    const size_t cells = sheet_.cells_.size();
    // row_ is kept below rowsForPlacement_, so this cannot go below zero. With 100 rows and row_
    // at 10 it gives 89: rows 10 to 98, while row 99 has to go through beginCell, which moves on
    // to the next column.
    uint64_t quick = rowsForPlacement_ - row_ - 1; // the column's last row goes the guarded way
    // Within the capacity, adding a cell cannot move the array.
    quick = std::min<uint64_t>(quick, sheet_.cells_.capacity() - cells);
    // The distance to the next memory check: 4090 cells leave 6, and 4096 leave 0, so the cell
    // that starts a new step goes through beginCell and its check.
    quick = std::min<uint64_t>(quick, (kCellsPerMemoryCheck - cells % kCellsPerMemoryCheck) % kCellsPerMemoryCheck);
    if (announcedPositions_) {
        // With 3 columns of 10 rows announced there are 30 positions; column 2, row 7 is position
        // 27 and leaves 3 cells.
        const uint64_t position = column_ * rowsForPlacement_ + row_;
        quick = position < announcedPositions_ ? std::min(quick, announcedPositions_ - position) : 0;
    }
    quickCells_ = quick;
}

// Closes a sheet that got no end of its own, then resets the state kept per sheet. The index is a
// running number until sheetEntry gives the real one. UINT64_MAX and SIZE_MAX stand for no column
// run and no open text.
void GridSink::beginSheet() {
    if (inSheet_) endSheet();
    sheet_.clear();
    sharedTexts_.clear();
    sheet_.index = sheetsSeen_++;
    inSheet_ = true;
    named_ = false;
    row_ = column_ = 0;
    runColumn_ = UINT64_MAX;
    // Until the table info gives the row count, a sheet counts as one row high, so column_ holds
    // the plain number of positions passed. outTableInfo turns that into a row and a column.
    rowsForPlacement_ = 1;
    announcedPositions_ = 0;
    announced_ = false;
    text_ = Text::None;
    textKept_ = false;
    openText_ = SIZE_MAX;
    formulaNext_.clear();
    checkMemory();
}

// inSheet_ is cleared first, so a second call, as when a document end follows a sheet end, does
// nothing. Texts have to be complete and the summary given before the receiver sees the sheet.
void GridSink::endSheet() {
    if (!inSheet_) return;
    inSheet_ = false;
    if (!named_ && firstUnnamed_ < 0) firstUnnamed_ = sheet_.index;
    text_ = Text::None;
    textKept_ = false;
    completeTexts();
    // Counts what reading the rows will need on top while the receiver works. The call after
    // sheetDone states again what is held, which may have changed by then.
    budget_->holdSheet(heldBytes() + sheet_.rowReadingBytes());
    giveSummary();
    receiver_.sheetDone(sheet_);
    budget_->holdSheet(heldBytes());
}

// Capacities are counted, not sizes, because spare room takes memory as well. The factors are
// widened to 64 bits before multiplying.
uint64_t Sheet::heldBytes() const {
    return uint64_t(cells_.capacity()) * sizeof(Cell) + texts_.capacity() +
           uint64_t(runStarts_.capacity()) * sizeof(uint32_t) + uint64_t(formulas_.capacity()) * sizeof(Formula) +
           uint64_t(textRuns_.capacity()) * sizeof(TextRun) + runFonts_.capacity() +
           formulaTexts_.capacity();
}

// Estimates the extra memory for going through the sheet row by row. With an 8-byte size_t, a
// sparse sheet of 5 runs, 1000 cells and 100 rows gives 120 + 4000 + 1616 = 5736 bytes.
uint64_t Sheet::rowReadingBytes() const {
    const uint64_t perRun = uint64_t(runStarts_.size()) * 3 * sizeof(size_t); // ends, places, a row
    if (rowsReadableInStretches()) return perRun;
    // A sparse sheet is sorted by row: a place per cell, a start per row.
    return perRun + uint64_t(cells_.size()) * sizeof(uint32_t) + (uint64_t(rows) + 1) * 2 * sizeof(size_t);
}

uint64_t GridSink::heldBytes() const {
    return sheet_.heldBytes() + sharedTexts_.size() * kSharedTextEntryBytes;
}

// The callers run inside guarded, so should the budget throw, the exception ends up in failure_
// and the filter is asked to stop.
void GridSink::checkMemory() const {
    budget_->holdSheet(heldBytes());
}

// The flag is set before the receiver is called, so a failure halfway does not lead to a second
// summary. What is added to summary_ later is not announced again.
void GridSink::giveSummary() {
    if (summaryGiven_) return;
    summaryGiven_ = true;
    receiver_.summary(summary_);
    if (objects_.any() || !storages_.empty()) {
        DocumentObjects all = objects_.assemble(decoder_, storedObjects_, summary_.sheetNames.size(), storages_);
        if (objects_.any() || !all.empty()) receiver_.objects(all);
    }
    // Sheets without cells that were announced early follow the summary, in the order in which
    // they came.
    for (Sheet& waiting : waitingSheets_) giveSheetWithoutCells(waiting);
    waitingSheets_.clear();
}

// The receiver is asked about the sheet first, as for one with cells, so that kept holds its
// answer when sheetDone is called.
void GridSink::giveSheetWithoutCells(Sheet& sheet) {
    sheet.kept = receiver_.wantsCells(sheet.index, sheet.name);
    receiver_.sheetDone(sheet);
}

// A non-zero second value corrects the index of the open sheet: 4 and 1 make it sheet 4. A zero
// announces a sheet that has no cells, which ends the open one and is passed on at once, or waits
// in waitingSheets_ until the summary is out. Fewer than four values are ignored.
void GridSink::sheetEntry(const uint32_t* values, int32_t count, const char* name) {
    if (!values || count < 4) return;
    if (values[1] != 0) { // the sheet whose cells follow: its place among all
        if (inSheet_) sheet_.index = values[0];
        return;
    }
    if (inSheet_) endSheet();
    Sheet empty;
    empty.index = values[0];
    if (name) empty.name = decoder_.decode(name);
    if (summaryGiven_) giveSheetWithoutCells(empty);
    else waitingSheets_.push_back(std::move(empty));
}

// Passes on a waiting number format and an open sheet. After an earlier failure guarded skips the
// body, so a half-read sheet is not handed over.
void GridSink::finish() {
    guarded([&] {
        giveNumberFormat();
        endSheet();
        return 0;
    });
}

// Places a cell at the current position and returns it, or null if it is not stored. The position
// moves on before the early returns, so a cell left out still takes its place. With 3 rows, a cell
// at row 2 of column 0 is followed by row 0 of column 1.
Cell* GridSink::beginCell(CellKind kind) {
    const uint64_t row = row_, column = column_;
    if (++row_ == rowsForPlacement_) {
        row_ = 0;
        ++column_;
    }
    if (!inSheet_) return nullptr;
    // Positions count down the columns: 2 columns of 3 rows have positions 0 to 5, so row 0 of
    // column 2 is position 6 and lies outside. An announced count of 0 sets no limit.
    if (announcedPositions_ && column * rowsForPlacement_ + row >= announcedPositions_) {
        ++sheet_.cellsOutside; // a damaged count: the filter's row counter wrapped
        return nullptr;
    }
    // Counted before kept is looked at, so a sheet whose cells are not wanted still reports its
    // cell count and its columns.
    ++sheet_.cellCount;
    if (column > UINT16_MAX) return nullptr; // beyond any sheet: a damaged count
    if (column + 1 > sheet_.columns) sheet_.columns = static_cast<uint32_t>(column + 1);
    if (!sheet_.kept) return nullptr;
    if (column != runColumn_) {
        runColumn_ = column;
        // Records the index of the first cell of a new column run; the cells up to the next start
        // share one column.
        sheet_.runStarts_.push_back(static_cast<uint32_t>(sheet_.cells_.size()));
    }
    if (kind == CellKind::Text) {
        if (sheet_.texts_.size() > UINT32_MAX) throw std::length_error("a sheet holds more than 4 GiB of text");
        // The previous text has to be closed before this cell takes its offset, because endText
        // may cut a repeated text off the end of texts_. openText_ is an index, as the array may
        // move when it grows.
        endText();
        openText_ = sheet_.cells_.size();
    }
    // Cells grow in steps: one look at the held memory per step's worth.
    if (sheet_.cells_.size() % kCellsPerMemoryCheck == 0) checkMemory();
    Cell& cell = sheet_.cells_.emplace_back();
    cell.row = static_cast<uint32_t>(row);
    cell.column = static_cast<uint16_t>(column);
    cell.kind = kind;
    cell.hasFormula = !formulaNext_.empty();
    // Has to follow emplace_back, since keepFormula files the expression under the last cell.
    if (cell.hasFormula) keepFormula();
    if (kind == CellKind::Text) {
        cell.text.offset = static_cast<uint32_t>(sheet_.texts_.size());
        cell.text.length = 0;
        // Runs arrive before their text cell and get its index here. Appending them in cell order
        // keeps textRuns_ sorted for the searches in textRuns.
        for (TextRun& run : runsNext_) {
            run.cell = static_cast<uint32_t>(sheet_.cells_.size() - 1);
            sheet_.textRuns_.push_back(run);
        }
        runsNext_.clear();
    } else {
        cell.number = 0;
    }
    // Comes last, because a formula or run still waiting would make the count zero.
    countQuickCells();
    return &cell;
}

// The expression announced for the cell just begun, kept beside the sheet's
// cells in the document's bytes until the sheet is complete.
void GridSink::keepFormula() {
    // The size is checked before the append, so the 32-bit offset and length stored below cannot
    // wrap.
    const size_t offset = sheet_.formulaTexts_.size();
    if (offset + formulaNext_.size() > UINT32_MAX) throw std::length_error("a sheet holds more than 4 GiB of formulas");
    sheet_.formulaTexts_.append(formulaNext_.data(), formulaNext_.size());
    sheet_.formulas_.push_back({static_cast<uint32_t>(sheet_.cells_.size() - 1), static_cast<uint32_t>(offset),
                                static_cast<uint32_t>(formulaNext_.size())});
    formulaNext_.clear();
}

// The open text reaches from its offset to the end of texts_: offset 40 and 52 bytes in all make a
// length of 12. A second call does nothing. It runs when the next text cell starts or the sheet
// ends, not at the cell's own end.
void GridSink::endText() {
    if (openText_ == SIZE_MAX) return;
    Cell& cell = sheet_.cells_[openText_];
    cell.text.length = static_cast<uint32_t>(sheet_.texts_.size() - cell.text.offset);
    openText_ = SIZE_MAX;
    shareText(cell);
}

// Stores a repeated text once. If the same bytes were seen before, this copy is cut off and the
// cell points to the first: a text at 900 equal to one at 100 shrinks texts_ to 900 and gets
// offset 100. This works just for the last text in the buffer, as the cut removes what follows its
// offset.
void GridSink::shareText(Cell& cell) {
    if (cell.text.length < kSharedTextFrom) return;
    const std::string_view bytes = sheet_.text(cell);
    // The table holds offsets rather than views, because texts_ may move as it grows.
    const auto [at, fresh] =
        sharedTexts_.try_emplace(std::hash<std::string_view>{}(bytes), SharedText{cell.text.offset, cell.text.length});
    if (fresh) return;
    const SharedText earlier = at->second;
    if (earlier.length != cell.text.length ||
        bytes != std::string_view(sheet_.texts_.data() + earlier.offset, earlier.length))
        return; // another text of the same hash: this one keeps its own bytes
    sheet_.texts_.truncate(cell.text.offset);
    cell.text.offset = earlier.offset;
}

// Turns the sheet's texts into UTF-8 in one pass, after the last has been closed. Plain ASCII in a
// set that keeps it is left where it is; otherwise a second buffer is filled and the cells are
// pointed into it.
void GridSink::completeTexts() {
    endText();
    completeFormulas();
    const std::string_view all(sheet_.texts_.data(), sheet_.texts_.size());
    const CharacterSet& set = decoder_.set();
    if (set.keepsAscii() && isAscii(all)) return; // it reads the same in UTF-8
    PodArray<char> decoded;
    // For sets that are not single-byte this is a guess, 1500 bytes for 1000, and the buffer may
    // still grow past it. The budget hears of it before the reserve, since raw and decoded texts
    // are held side by side.
    const size_t wanted = set.singleByte() ? set.decodedLength(all) : all.size() + all.size() / 2;
    budget_->holdSheet(heldBytes() + wanted);
    decoded.reserve(wanted);
    // A text kept once is decoded once: its cells after the first take the
    // first one's decoded place (found by the raw place they share).
    std::unordered_map<uint32_t, SharedText> decodedAt;
    for (Cell& cell : sheet_.cells_) {
        if (cell.kind != CellKind::Text) continue;
        SharedText* first = nullptr;
        if (cell.text.length >= kSharedTextFrom) {
            // The key is the raw offset, so it has to be looked up before the cell's offset is
            // overwritten. If two cells share raw offset 100 and the first decodes to offset 120
            // with length 18, the second takes 120 and 18 without decoding.
            const auto [at, fresh] = decodedAt.try_emplace(cell.text.offset);
            if (!fresh) {
                cell.text.offset = at->second.offset;
                cell.text.length = at->second.length;
                continue;
            }
            first = &at->second;
        }
        const size_t offset = decoded.size();
        decoder_.decodeInto(decoded, sheet_.text(cell)); // each text whole: a character may span bytes
        if (offset > UINT32_MAX) throw std::length_error("a sheet holds more than 4 GiB of text");
        cell.text.offset = static_cast<uint32_t>(offset);
        cell.text.length = static_cast<uint32_t>(decoded.size() - offset);
        // Fills the entry made above. The pointer is still good, as nothing was inserted in
        // between and map elements do not move.
        if (first) *first = {cell.text.offset, cell.text.length};
    }
    sheet_.texts_.swap(decoded);
}

// Does for formulas what completeTexts does for cells, with an ASCII test of its own. Formulas are
// not shared, so each one is decoded in turn and its offset and length are rewritten.
void GridSink::completeFormulas() {
    const std::string_view all(sheet_.formulaTexts_.data(), sheet_.formulaTexts_.size());
    if (decoder_.set().keepsAscii() && isAscii(all)) return;
    PodArray<char> decoded;
    decoded.reserve(all.size() + all.size() / 2);
    for (Sheet::Formula& f : sheet_.formulas_) {
        const size_t offset = decoded.size();
        decoder_.decodeInto(decoded, all.substr(f.offset, f.length));
        if (decoded.size() > UINT32_MAX) throw std::length_error("a sheet holds more than 4 GiB of formulas");
        f.offset = static_cast<uint32_t>(offset);
        f.length = static_cast<uint32_t>(decoded.size() - offset);
    }
    sheet_.formulaTexts_.swap(decoded);
}

int32_t GridSink::outSectionType(int32_t, int32_t flag, int32_t) {
    return guarded([&] {
        if (flag == 0) beginSheet(); // flag 1 repeats the announcement
        return 0;
    });
}

// A null name leaves named_ false, and endSheet then notes the sheet in firstUnnamed_ if it is the
// first such one.
int32_t GridSink::outSectionName(const char* name) {
    return guarded([&] {
        if (inSheet_ && name) {
            sheet_.name = decoder_.decode(name);
            named_ = true;
        }
        return 0;
    });
}

int32_t GridSink::outColumnListBegin() {
    return guarded([&] {
        sheet_.columns = 0;
        return 0;
    });
}

// The column receives its number through word, counted from 1: the third label after the list
// began gets 3. The total later becomes the width that outTableInfo multiplies by the rows.
int32_t GridSink::outColumnLabel(const uint16_t*, int32_t, int32_t, uint32_t* word) {
    return guarded([&] {
        ++sheet_.columns;
        if (word) *word = sheet_.columns;
        return 0;
    });
}

int32_t GridSink::outTableInfo(const uint32_t* info) {
    return guarded([&] {
        if (!inSheet_ || !info) return 0;
        const uint32_t rows = info[1] == 0 || info[1] > kMaxRows ? kMaxRows : info[1];
        // Taken with the old row count, before the next line replaces it. After five cells at one
        // row the position is 5; with 3 rows it becomes column 1, row 2.
        const uint64_t position = column_ * rowsForPlacement_ + row_;
        sheet_.rows = rowsForPlacement_ = rows;
        // The limit is set from the first table info of a sheet alone, because beginCell may raise
        // sheet_.columns afterwards.
        if (!announced_) announcedPositions_ = uint64_t(sheet_.columns) * rows;
        announced_ = true;
        column_ = position / rows;
        row_ = position % rows;
        // The receiver gets the summary before it is asked whether it wants this sheet's cells.
        // Its answer governs the cells that follow.
        giveSummary();
        sheet_.kept = receiver_.wantsCells(sheet_.index, sheet_.name);
        return 0;
    });
}

int32_t GridSink::outSkipCells(int32_t count, int32_t, int32_t, int32_t) {
    return guarded([&] {
        // The filter's counts are 16-bit differences; a negative one wrapped.
        row_ += static_cast<uint32_t>(count) & 0xFFFFu;
        // A skip may run over the end of a column: with 100 rows, skipping 10 from row 95 gives
        // 105, which is row 5 of the next column.
        if (row_ >= rowsForPlacement_) {
            column_ += row_ / rowsForPlacement_;
            row_ %= rowsForPlacement_;
        }
        countQuickCells(); // a gap inside a column keeps its run
        return 0;
    });
}

// text_ becomes Cell even if the cell is not stored; textKept_ is then false and its bytes are
// dropped rather than taken for something else.
int32_t GridSink::outTextCellGuarded(int32_t, int32_t, int32_t) {
    return guarded([&] {
        text_ = Text::Cell;
        textKept_ = beginCell(CellKind::Text) != nullptr;
        return 0;
    });
}

int32_t GridSink::outDataValueGuarded(int32_t, int32_t, const void* value) {
    return guarded([&] {
        // A null value returns before beginCell, so it does not use up a position.
        if (!value) return 0;
        if (Cell* cell = beginCell(pendingData_)) cell->number = littleEndianDouble(value);
        return 0;
    });
}

// Sends the low byte of the code to whatever text_ names: the open cell, a property's value or its
// name. Bytes in another state are dropped. Growth of the texts is reported to the budget after
// the store.
int32_t GridSink::outCharGuarded(int32_t code) {
    return guarded([&] {
        const auto byte = static_cast<uint8_t>(code);
        switch (text_) {
        case Text::Cell:
            if (textKept_) {
                sheet_.texts_.push_back(static_cast<char>(byte)); // the slow path: the texts grew
                checkMemory();
            }
            break;
        case Text::Property: property_.value += static_cast<char>(byte); break;
        case Text::PropertyName: property_.name += static_cast<char>(byte); break;
        default: break;
        }
        return 0;
    });
}

// The same choice for a stretch of bytes, whose length is given by count and not by a terminating
// zero.
int32_t GridSink::outTextGuarded(const char* bytes, uint32_t count) {
    return guarded([&] {
        switch (text_) {
        case Text::Cell:
            if (textKept_) {
                sheet_.texts_.append(bytes, count); // the slow path: the texts grow
                checkMemory();
            }
            break;
        case Text::Property: property_.value.append(bytes, count); break;
        case Text::PropertyName: property_.name.append(bytes, count); break;
        default: break;
        }
        return 0;
    });
}

// A cell end just stops further bytes; the length is set later by endText. A tab is kept only
// inside a stored cell, and other codes are ignored.
int32_t GridSink::outSpecialCharGuarded(int32_t code) {
    return guarded([&] {
        if (code == kSpecialCellEnd) {
            text_ = Text::None; // the cell's content is complete
            textKept_ = false;
        } else if (code == kSpecialTab && text_ == Text::Cell && textKept_) {
            sheet_.texts_.push_back('\t');
        }
        return 0;
    });
}

int32_t GridSink::outBreakGuarded(int32_t kind, int32_t) {
    return guarded([&] {
        switch (kind) {
        case kBreakLine:
            if (text_ == Text::Cell && textKept_) sheet_.texts_.push_back('\n');
            return 0;
        case kBreakSheetEnd:
            endSheet();
            // This 1 is returned with failure_ empty, which tells a planned stop from one caused
            // by an exception.
            return 1; // take control back at every sheet end
        case kBreakDocumentEnd:
            endSheet();
            return 0;
        default:
            text_ = Text::None;
            textKept_ = false;
            formulaNext_.clear(); // a formula whose result brought no cell
            runsNext_.clear();
            return 0;
        }
    });
}

void GridSink::addProperty() {
    using namespace property;
    // Its bytes are complete: decoded whole, as the cells' texts are.
    property_.value = decoder_.decode(property_.value);
    property_.name = decoder_.decode(property_.name);
    const int32_t id = property_.id;
    if (id == kVersionAuthor || id == kVersionComment || id == kVersionDate) {
        // A new entry starts when a field repeats or comes out of order.
        auto rank = [](int32_t p) { return p == kVersionAuthor ? 0 : p == kVersionComment ? 1 : 2; };
        // A version's fields rank author 0, comment 1, date 2, and a rank that does not rise
        // starts a new entry. Author, comment, date make one version; author, date, author make
        // two.
        if (summary_.versions.empty() || versionRank_ >= rank(id)) summary_.versions.emplace_back();
        versionRank_ = rank(id);
        Version& v = summary_.versions.back();
        (id == kVersionAuthor ? v.author : id == kVersionComment ? v.comment : v.date) = std::move(property_.value);
    } else {
        summary_.properties.push_back(std::move(property_));
    }
    // The value may have been moved out, so the property is reset before the next one is gathered.
    property_ = Property{};
}

// Tags decide where the following bytes go. A name counts only inside a property, and text within
// a format tag is ignored.
int32_t GridSink::outTagBegin(uint32_t tag, int32_t item, const int32_t*) {
    return guarded([&] {
        if (tag == kPropertyTag) {
            property_ = Property{};
            property_.id = item;
            text_ = Text::Property;
        } else if (tag == kPropertyNameTag && text_ == Text::Property) {
            text_ = Text::PropertyName;
        } else if (tag == kFormatTag) {
            text_ = Text::Ignored;
        }
        // textKept_ may be true only while text_ is Cell, so it is dropped whenever a tag has led
        // elsewhere.
        if (text_ != Text::Cell) textKept_ = false;
        return 0;
    });
}

// The end of a name leads back to the property's value. The end of a property completes it even if
// its name was left open.
int32_t GridSink::outTagEnd(uint32_t tag, int32_t) {
    return guarded([&] {
        if (tag == kPropertyNameTag && text_ == Text::PropertyName) {
            text_ = Text::Property;
        } else if (tag == kPropertyTag && (text_ == Text::Property || text_ == Text::PropertyName)) {
            addProperty();
            text_ = Text::None;
        } else if (tag == kFormatTag) {
            text_ = Text::None;
        }
        if (text_ != Text::Cell) textKept_ = false;
        return 0;
    });
}

int32_t GridSink::outSetAttribute(int32_t attribute, int32_t value, int32_t, int32_t) {
    return guarded([&] {
        if (attribute == kAttributeDateBase) summary_.dateBase = value;
        return 0;
    });
}

// A number format waits until its sections have arrived. It is moved out and cleared before the
// receiver is called, so an exception there cannot make it go out twice.
void GridSink::giveNumberFormat() {
    if (!pendingFormat_) return;
    NumberFormatDescription format = std::move(*pendingFormat_);
    pendingFormat_.reset();
    receiver_.numberFormat(format);
}

namespace {

// One sub-format of OutNumberFormatSection: its numbers, then its parts'
// texts one after another and its colour's name, by the lengths given.
std::optional<FormatSection> sectionOf(const uint32_t* values, int32_t count, const char* text, TextDecoder& decoder) {
    if (values == nullptr || count < kSectionFieldParts || text == nullptr) return std::nullopt;
    const uint32_t parts = values[kSectionFieldPartCount];
    // A part takes two values, its kind and its text length, so 3 parts need exactly 6 beyond the
    // fixed fields. The sum is done in 64 bits so that a huge part count cannot wrap to a fitting
    // one.
    if (uint64_t(kSectionFieldParts) + 2ull * parts != uint64_t(count)) return std::nullopt;
    FormatSection s;
    s.op = values[kSectionFieldOperator];
    // The limit is a double sent as two halves: low 0 and high 0x40590000 give 100.0.
    const uint64_t bits = uint64_t(values[kSectionFieldLimitLow]) | uint64_t(values[kSectionFieldLimitHigh]) << 32;
    s.limit = std::bit_cast<double>(bits);
    s.type = uint16_t(values[kSectionFieldType]);
    s.thousands = values[kSectionFieldThousands] != 0;
    s.scale = uint16_t(values[kSectionFieldScale]);
    s.integers = uint16_t(values[kSectionFieldIntegers]);
    s.decimals = uint16_t(values[kSectionFieldDecimals]);
    s.exponent = uint16_t(values[kSectionFieldExponent]);
    const size_t available = std::strlen(text);
    size_t at = 0;
    // Cuts the next n bytes off the text. Lengths count undecoded bytes, so each piece is cut
    // before it is decoded. at stays within available, so the subtraction cannot wrap.
    auto take = [&](uint32_t n) -> std::optional<std::string> {
        if (n > available - at) return std::nullopt;
        std::string piece(text + at, n);
        at += n;
        return decoder.decode(piece);
    };
    for (uint32_t i = 0; i < parts; ++i) {
        auto piece = take(values[kSectionFieldParts + 2 * i + 1]);
        if (!piece) return std::nullopt;
        s.parts.push_back({uint16_t(values[kSectionFieldParts + 2 * i]), std::move(*piece)});
    }
    // The colour follows the parts in the text, so it can be taken only after the loop has moved
    // past them.
    auto colour = take(values[kSectionFieldColourLength]);
    if (!colour) return std::nullopt;
    s.colour = std::move(*colour);
    return s;
}

} // namespace

int32_t GridSink::outExtension(uint16_t number, const uint32_t* values, int32_t count, const char* text) {
    return guarded([&] {
        if (number == kOutNumberFormatSection) {
            // A section is accepted only for the format now waiting; one with another key, or with
            // no format waiting, is dropped.
            if (pendingFormat_ && values && count > kSectionFieldKey && values[kSectionFieldKey] == pendingFormat_->key) {
                if (auto section = sectionOf(values, count, text, decoder_))
                    pendingFormat_->sections.push_back(std::move(*section));
                else
                    pendingFormat_->sections.clear(); // the code alone then
            }
            return 0;
        }
        // A call other than a section ends the waiting format, so the receiver has it before this
        // call takes effect.
        giveNumberFormat();
        switch (number) {
        case kOutFormatLanguage:
            if (values && count >= 1) receiver_.formatLanguage(values[0]);
            break;
        case kOutSheetEntry: sheetEntry(values, count, text); break;
        case kOutTextRun:
            if (inSheet_ && values && count >= 4 && values[0] < values[1]) {
                // The run's cell is 0 for now; beginCell fills it in. A font name is decoded at
                // once and kept in runFonts_, where the run refers to it by offset and length.
                TextRun run{0, values[0], values[1], values[2], values[3], count >= 5 ? values[4] : 0, 0, 0};
                if (values[2] == kTextRunFont && text) {
                    const std::string name = decoder_.decode(text);
                    run.fontOffset = static_cast<uint32_t>(sheet_.runFonts_.size());
                    run.fontLength = static_cast<uint32_t>(name.size());
                    sheet_.runFonts_.append(name.data(), name.size());
                }
                runsNext_.push_back(run);
            }
            break;
        case kOutSheetName:
            if (values && count >= 1 && text && values[0] < kMostSheetNames) {
                auto& names = summary_.sheetNames;
                // The index was checked against kMostSheetNames, which bounds the growth. Index 5
                // on a list of 2 makes it 6 long, with empty names in the gap.
                if (names.size() <= values[0]) names.resize(values[0] + 1);
                names[values[0]] = decoder_.decode(text);
            }
            break;
        case kOutSheetsPastIndex:
            if (values && count >= 1) sheetsPastIndex_ = values[0];
            break;
        case kOutReadStopped:
            // recordsStop_ and readStop_ each keep the first report they get. The former takes its
            // sheet from the values, the latter from the open sheet.
            if (values && count >= 5 && values[2] == kStoppedInDocumentRecords && !recordsStop_)
                recordsStop_ = ReadStop{int64_t(values[0]), values[1], values[2], values[3], values[4]};
            else if (inSheet_ && !readStop_ && values && count >= 5)
                readStop_ = ReadStop{sheet_.index, values[1], values[2], values[3], values[4]};
            break;
        case kOutBooleanCell: booleanNext_ = true; break;
        // Whatever is not marked as a lost format counts as cut, including a call without values.
        case kOutCellLeftOut:
            if (values && count >= 1 && values[0] == kLeftOutFormat) ++sheet_.leftOut.formatLost;
            else ++sheet_.leftOut.cut;
            break;
        case kOutFormula:
            // Held undecoded until beginCell gives it to the next stored cell; a further formula
            // before that replaces it.
            if (text) formulaNext_.assign(text);
            break;
        case kOutCellStyle:
            if (values && count >= kStyleFieldCount) {
                CellStyle style;
                std::copy(values, values + kStyleFieldCount, style.fields);
                if (text) style.font = decoder_.decode(text);
                // The code is found only if its format was announced before the style.
                auto code = numberFormats_.find(style.fields[kStyleFieldFormatKey]);
                if (code != numberFormats_.end()) style.numberFormat = code->second;
                receiver_.cellStyle(style);
            }
            break;
        case kOutNumberFormat:
            if (values && count >= 3 && text)
                if (auto code = WorkbookFormatCode(decoder_.decode(text), values[2])) numberFormats_[values[0]] = *code;
            // The code above is recorded for styles in either case; the full description is
            // started only for a receiver that wants it, and sections are then added to it.
            if (values && count >= 3 && receiver_.wantsNumberFormats()) {
                pendingFormat_.emplace();
                pendingFormat_->key = values[0];
                pendingFormat_->type = values[1];
                pendingFormat_->language = values[2];
                if (text) pendingFormat_->code = decoder_.decode(text);
            }
            break;
        case kOutStyleRun:
            // A range with its ends reversed is dropped, while one whose ends are equal is kept.
            // The merges, widths and heights below follow the same rule.
            if (inSheet_ && values && count >= 4 && values[1] <= values[2])
                sheet_.styleRuns.push_back({values[0], values[1], values[2], values[3]});
            break;
        case kOutMergedRange:
            if (inSheet_ && values && count >= 4 && values[0] <= values[2] && values[1] <= values[3])
                sheet_.merges.push_back({values[0], values[1], values[2], values[3]});
            break;
        case kOutDrawingObject: objects_.drawingObject(values, count, text); break;
        case kOutChartRange: objects_.chartRange(values, count, text); break;
        case kOutColumnWidths:
        case kOutRowHeights:
            if (inSheet_ && values && count >= 3 && values[0] <= values[1])
                (number == kOutColumnWidths ? sheet_.columnWidths : sheet_.rowHeights)
                    .push_back({values[0], values[1], values[2]});
            break;
        default: break;
        }
        return 0;
    });
}

} // namespace sdc::host
