#include "sheet_rows.h"

#include "package_writer.h"
#include "part_stretches.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace sdc::conv {

namespace {

// Below this a sheet is written by one thread: starting others costs more.
constexpr uint64_t kCellsForThreads = 100000;
// A large sheet is shared out in stretches of rows of about this many cells.
constexpr uint64_t kCellsPerStretch = 32768;
constexpr int64_t kMillisPerDay = 86400000;

} // namespace

uint32_t commonHeight(const std::vector<host::Sheet::SizeRun>& heights) {
    uint32_t best = 0;
    uint64_t bestRows = 0;
    std::map<uint32_t, uint64_t> rowsOf;
    for (const auto& run : heights) {
        uint64_t& rows = rowsOf[run.twips];
        rows += uint64_t(run.last) - run.first + 1;
        if (rows > bestRows) bestRows = rows, best = run.twips;
    }
    return best;
}

uint32_t RowHeights::at(uint32_t row) {
    if (next_ < runs_.size() && runs_[next_].first > row) // before the last one asked: halve
        next_ = size_t(std::partition_point(runs_.begin(), runs_.end(),
                                            [&](const host::Sheet::SizeRun& r) { return r.last < row; }) -
                       runs_.begin());
    while (next_ < runs_.size() && runs_[next_].last < row) ++next_;
    return next_ < runs_.size() && runs_[next_].first <= row ? runs_[next_].twips : 0;
}

int64_t wholeDays(double days) {
    if (!std::isfinite(days) || std::fabs(days) > 1e12) return 0;
    const int64_t millis = std::llround(days * kMillisPerDay);
    return millis >= 0 ? millis / kMillisPerDay : -((-millis + kMillisPerDay - 1) / kMillisPerDay);
}

bool carriesDays(double days) {
    return wholeDays(days) != 0;
}

uint64_t timesWithDays(const host::Sheet& sheet) {
    uint64_t count = 0;
    for (const host::Cell& cell : sheet.cells()) count += cell.kind == host::CellKind::Time && carriesDays(cell.number);
    return count;
}

std::string timesWithDaysNote(uint64_t count) {
    if (count == 0) return {};
    return std::to_string(count) + (count == 1 ? " time carries" : " times carry") +
           " whole days besides the time of day, which alone is written (JSON gives the days beside it, a workbook "
           "keeps the whole value)";
}

SheetStretches::SheetStretches(const host::Sheet& sheet, uint32_t rows, unsigned threads, host::MemoryBudget& memory)
    : memory_(memory), rows_(rows) {
    const uint64_t cells = sheet.cells().size();
    // Helpers only where the budget has room for what waits for its turn.
    // A helper holds a buffer of its own and what deflates it (kPackageWriterBytes).
    const uint64_t held = kStretchesWaitingBytes + uint64_t(threads) * kPackageWriterBytes;
    if (threads <= 1 || cells < kCellsForThreads || !sheet.rowsReadableInStretches() || !memory.fits(held))
        return;
    rowsPer_ = std::max<uint64_t>(1024, kCellsPerStretch * rows / std::max<uint64_t>(1, cells));
    count = size_t((rows + rowsPer_ - 1) / rowsPer_);
    if (count <= 1) {
        count = 1;
        return;
    }
    helpers = threads;
    kept_ = held;
    memory_.keep(kept_);
}

SheetStretches::~SheetStretches() {
    memory_.giveBack(kept_);
}

uint32_t SheetStretches::first(size_t i) const {
    if (count <= 1) return i == 0 ? 0 : rows_;
    return uint32_t(std::min<uint64_t>(rows_, i * rowsPer_));
}

} // namespace sdc::conv
