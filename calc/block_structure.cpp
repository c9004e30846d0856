#include "calc/block_structure.h"

#include <algorithm>

#include "calc/file_format.h"
#include "calc/records.h"

namespace sdc::calc {

uint32_t BlockLengthFromRecords(Cursor& c, uint64_t contentEnd, uint32_t streamEnd) {
    const uint32_t start = Tell(c);
    const uint8_t fault = c.fault;
    const uint32_t faultAt = c.faultAt;
    const uint64_t limit = std::min<uint64_t>({contentEnd, streamEnd, c.end});
    CursorRecords records{c};
    uint64_t at = WalkChain(records, start, limit, [&](const ChainRecord& r) {
        if (!Ok(c) || r.tag >> 8 != kTagCellList >> 8) return kChainStop;
        return std::min<uint64_t>(r.at + kRecordHeaderSize + r.length, limit);
    });
    // A record header the stream's end cuts belongs to this block or to none
    // that can be read: the block goes on to the end.
    if (at < limit && at + kRecordHeaderSize > limit && limit == streamEnd) at = limit;
    SeekTo(c, start);
    c.fault = fault;
    c.faultAt = faultAt;
    return uint32_t(std::min<uint64_t>(at, limit) - start);
}

}  // namespace sdc::calc
