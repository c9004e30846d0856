// Where a column block ends when its length is lost with the end of the
// stream: the block length table follows the TableData record, so a stream
// cut inside the record loses it. A block's own records (the cell list, its
// formula lengths, the attribute runs and the others after them) all carry
// tags of one family, 0x42nn; the next block begins with its column number,
// and that byte with the low byte of its first tag (0x50 or 0x52) never reads
// as such a tag. So the block goes on while records of the family follow.
#pragma once

#include <cstdint>

#include "calc/session.h"
#include "calc/stream_end.h"
#include "storage/cursor.h"

namespace sdc::calc {

// The block's length (the bytes after its column number), cursor after the
// column number: its records up to the first that is none of a block's, the
// end of the TableData content or the end of the stream. The cursor comes
// back where it was, with the fault it had.
uint32_t BlockLengthFromRecords(Cursor& c, uint64_t contentEnd, uint32_t streamEnd);

// With salvage, the end of the stream cuts the block that starts at
// blockStart: it reaches the end (a length found from the records stops
// there) or runs past it. A sound block never does, the block length
// table following the record.
inline bool BlockCutByStreamEnd(const Session* in, uint32_t blockStart, uint32_t blockLength) {
    return CutByStreamEnd(in, uint64_t(blockStart) + blockLength + 1);
}

}  // namespace sdc::calc
