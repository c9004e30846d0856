// What both workbooks ask of a sheet's rows: the height of each as rows are
// written in order, the height most rows share, whether a time carries
// whole days, and how a large sheet's rows are shared out to helper threads.
#pragma once

#include "host/sinks/grid_sink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sdc::conv {

// The height most rows of the sheet have, in twips; 0 without heights.
uint32_t commonHeight(const std::vector<host::Sheet::SizeRun>& heights);

// Each row's height in twips (0 where none is given), asked for in
// ascending rows mostly: a row before the last one asked is found by halving.
class RowHeights {
public:
    explicit RowHeights(const std::vector<host::Sheet::SizeRun>& runs) : runs_(runs) {}
    uint32_t at(uint32_t row);

private:
    const std::vector<host::Sheet::SizeRun>& runs_;
    size_t next_ = 0;
};

// Whether a time's value, rounded to the millisecond as it is shown, holds
// whole days besides the time of day (1.1702 is 04:05:06 on day 1).
bool carriesDays(double days);
// The whole days it holds (negative before day 0).
int64_t wholeDays(double days);
// How many of the sheet's time cells carry whole days.
uint64_t timesWithDays(const host::Sheet& sheet);
// What CSV says of them: it writes their time of day.
std::string timesWithDaysNote(uint64_t count);

// How a sheet's rows are shared out: count stretches of rows for helper
// threads, or one stretch (count 1) written by the caller's thread. While
// it lives, what stretches waiting their turn may hold counts in memory.
class SheetStretches {
public:
    SheetStretches(const host::Sheet& sheet, uint32_t rows, unsigned threads, host::MemoryBudget& memory);
    ~SheetStretches();
    SheetStretches(const SheetStretches&) = delete;
    SheetStretches& operator=(const SheetStretches&) = delete;

    size_t count = 1;
    unsigned helpers = 0;
    // The first row of stretch i (rows for i == count).
    uint32_t first(size_t i) const;

private:
    host::MemoryBudget& memory_;
    uint32_t rows_;
    uint64_t rowsPer_ = 0;
    uint64_t kept_ = 0;
};

} // namespace sdc::conv
