#include "calc/sheet_sizes.h"

#include "calc/extension_calls.h"
#include "storage/cursor.h"

namespace sdc::calc {
namespace {

// The record holds four lists of runs, each a u16 count of columns or rows
// and the value they share: column widths (u16, twips), column flags (u8),
// row heights (u16, twips), row flags (u8). The column lists cover the 256
// columns; both row lists cover the same number of rows, which the record
// does not state: the heights end where what is left reads as flag runs of
// the same total, up to the record's end.
constexpr uint32_t kMostRows = 65536;
constexpr uint32_t kRowTotalStep = 64;  // every row total seen is a multiple (8192, 32000)

// Passes over runs of width bytes per value until they cover total; false
// when they do not cover it exactly or do not read.
bool SkipRuns(Cursor& c, uint32_t valueBytes, uint32_t total) {
    uint32_t covered = 0;
    while (covered < total && Ok(c)) {
        uint32_t n = Read16(c);
        Skip(c, valueBytes);
        if (n == 0) return false;
        covered += n;
    }
    return Ok(c) && covered == total;
}

// Whether [at, end) is exactly flag runs covering total rows.
bool FlagRunsFrom(Cursor& c, uint32_t at, uint32_t total) {
    SeekTo(c, at);
    return SkipRuns(c, 1, total) && Left(c) == 0;
}

// Finds where the row heights end and how many rows they cover; false when
// no place fits.
bool FindRowTotal(Cursor& c, uint32_t heightsStart, uint32_t* heightsEnd, uint32_t* rows) {
    uint32_t covered = 0;
    SeekTo(c, heightsStart);
    while (Ok(c) && Left(c) >= 4 && covered < kMostRows) {
        uint32_t n = Read16(c);
        Skip(c, 2);
        if (n == 0 || !Ok(c)) return false;
        covered += n;
        uint32_t end = Tell(c);
        if (covered % kRowTotalStep == 0) {
            if (FlagRunsFrom(c, end, covered)) {
                *heightsEnd = end;
                *rows = covered;
                return true;
            }
            ClearFault(c);  // that place did not fit: the heights go on
        }
        SeekTo(c, end);
    }
    return false;
}

// Runs of u16 values (sizes) are all reported, runs of u8 values (flags)
// only where the flags are not 0.
void EmitRuns(Session* in, Cursor& c, uint16_t routine, uint32_t valueBytes, uint32_t end) {
    uint32_t first = 0;
    while (Tell(c) < end && Ok(c)) {
        uint32_t n = Read16(c);
        uint32_t value = valueBytes == 2 ? Read16(c) : Read8(c);
        const uint32_t values[] = {first, first + n - 1, value};
        if (Ok(c) && (valueBytes == 2 || value != 0)) out::Extension(in, routine, values, 3, nullptr);
        first += n;
    }
}

}  // namespace

void EmitSheetSizes(Session* in, uint32_t start, uint32_t length) {
    WithSubCursor(StreamCursor(in->doc.docReader), start, uint64_t(start) + length, [&](Cursor& c) {
        bool whole = Ok(c) && SkipRuns(c, 2, kSheetColumns);
        uint32_t widthsEnd = Tell(c);
        whole = whole && SkipRuns(c, 1, kSheetColumns);
        uint32_t heightsStart = Tell(c), heightsEnd = 0, rows = 0;
        whole = whole && FindRowTotal(c, heightsStart, &heightsEnd, &rows);
        if (!whole) return;
        SeekTo(c, start);
        EmitRuns(in, c, kOutColumnWidths, 2, widthsEnd);
        SeekTo(c, heightsStart);
        EmitRuns(in, c, kOutRowHeights, 2, heightsEnd);
        SeekTo(c, widthsEnd);
        EmitRuns(in, c, kOutColumnFlags, 1, heightsStart);
        SeekTo(c, heightsEnd);
        EmitRuns(in, c, kOutRowFlags, 1, c.end);
    });
}

}  // namespace sdc::calc
