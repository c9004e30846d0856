#include "host/compound/document_stream_repair.h"

#include "calc/file_format.h"
#include "calc/record_chain.h"
#include "host/compound/compound_format.h"

#include <algorithm>
#include <tuple>
#include <cstring>

namespace sdc::host {

namespace {

using namespace calc;
using cfb::u32;

// A record that holds nothing: every walk passes over it by its length. It
// carries the tag of a sheet's trailer, so that a sheet record it follows
// still ends its sheet, as the sheet's own trailer or the next sheet's group
// would have.
constexpr uint16_t kFillerTag = kTagSheetTrailer;
// A SheetInfo with an empty name and no stretch, and the section flag 1
// (one section call, as for most sheets).
constexpr uint32_t kBareSheetInfoSize = kSheetInfoLeast;
// The least a sheet takes: its group's header, and a SheetInfo's header and
// content, the least a SheetInfo holds.
constexpr uint64_t kSmallestSheet = 2 * kRecordHeaderSize + kBareSheetInfoSize;

class Repair {
public:
    Repair(std::vector<uint8_t>& bytes, const std::vector<ByteRange>& holes)
        : b_(bytes), holes_(holes), records_{bytes.data(), bytes.size(), &holes} {}

    StreamRepair run() {
        const uint64_t end = walk(0, b_.size(), 0);
        if (end < b_.size()) b_.resize(size_t(end));
        return std::move(out_);
    }

private:
    bool damaged(uint64_t begin, uint64_t end) const { return Meets(holes_, begin, end); }

    void put16(uint64_t at, uint16_t v) {
        b_[at] = uint8_t(v);
        b_[at + 1] = uint8_t(v >> 8);
    }
    void put32(uint64_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b_[at + i] = uint8_t(v >> (8 * i));
    }
    // The record at p becomes one of the same length that holds nothing.
    void fill(uint64_t p, uint64_t length) {
        put16(p, kFillerTag);
        put32(p + 2, uint32_t(length));
        std::fill(b_.begin() + p + kRecordHeaderSize, b_.begin() + p + kRecordHeaderSize + length, 0);
    }

    // The records from p to end, one level deep; returns where the stream
    // must end (end when nothing had to be cut). The walk stops at a record
    // whose header is damaged, and goes on after it where it can.
    uint64_t walk(uint64_t p, uint64_t end, int depth, uint16_t container = 0) {
        uint16_t previous = 0; // the tag of the record before, at this level
        for (;;) {
            uint64_t cut = kChainStop;
            p = WalkChain(records_, p, end, [&](const ChainRecord& r) {
                previous = r.tag;
                return mendRecord(r, end, depth, &cut);
            });
            if (cut != kChainStop) return cut;
            if (p + kRecordHeaderSize > end) return end;
            // The document's own header: everything inside it may yet be found.
            if (p == 0 && depth == 0) {
                put16(0, kTagDocumentBody);
                put32(2, uint32_t(end - kRecordHeaderSize));
                out_.leftOut.push_back("the document's first record header, rebuilt");
                return walk(kRecordHeaderSize, end, 1, kTagDocumentBody);
            }
            // Among the document's records, they go on again at the first
            // sheet group after the damage from which a chain of records
            // ends exactly where the document does.
            const uint64_t q = container == kTagDocumentBody ? resync(p, end) : 0;
            // The sheets after keep their places only where it can be told
            // how many went with the damage: a stretch too short for a
            // sheet held none; one after a sheet group (sheets are written
            // one after another) too short for two held one, which stands
            // as a sheet with no name and no cells.
            if (q != 0 && q - p >= kSmallestSheet && !(previous == kTagSheetGroup && q - p < 2 * kSmallestSheet)) {
                out_.leftOut.push_back("everything from byte " + std::to_string(p) +
                                       " on: a record header there is damaged, and how many sheets the damage "
                                       "took cannot be told, so no sheet after it can be placed");
                return p;
            }
            if (q != 0) {
                if (previous == kTagSheetGroup && q - p >= kSmallestSheet) {
                    put16(p, kTagSheetGroup);
                    put32(p + 2, uint32_t(q - p - kRecordHeaderSize));
                    put16(p + kRecordHeaderSize, kTagSheetInfo);
                    put32(p + kRecordHeaderSize + 2, uint32_t(q - p - 2 * kRecordHeaderSize));
                    bareSheetInfo(p + 2 * kRecordHeaderSize, q - p - 2 * kRecordHeaderSize);
                    out_.leftOut.back() = "a sheet from byte " + std::to_string(p) + " to " + std::to_string(q) +
                                          " (it stands as one without a name or cells)";
                } else {
                    fill(p, q - p - kRecordHeaderSize);
                    out_.leftOut.push_back("the records from byte " + std::to_string(p) + " to " + std::to_string(q));
                }
                p = q;
                continue;
            }
            // A sheet still ends with its sheet record, so that the next
            // sheet's cells never join it.
            if (container == kTagSheetGroup && end - p >= kRecordHeaderSize + kBareSheetInfoSize) {
                put16(p, kTagSheetInfo);
                put32(p + 2, uint32_t(end - p - kRecordHeaderSize));
                bareSheetInfo(p + kRecordHeaderSize, end - p - kRecordHeaderSize);
                return end;
            }
            out_.leftOut.push_back("everything from byte " + std::to_string(p) +
                                   " on: a record header there is damaged, so nothing after it can be placed");
            return p;
        }
    }

    // A record of the walk whose header is sound: mended where the damage
    // reaches it. Returns where the next record begins, or kChainStop with
    // *cut set where the stream must end.
    uint64_t mendRecord(const ChainRecord& r, uint64_t end, int depth, uint64_t* cut) {
        const uint64_t p = r.at, content = r.contentStart, length = r.length;
        const uint16_t tag = r.tag;
        // A record longer than what is left: the stream was cut inside it.
        const uint64_t recordEnd = std::min<uint64_t>(r.End(), end);
        // A TableData's cells are placed by the block length table after
        // it, so damage there is the record's own.
        if (!damaged(p, tag == kTagTableData ? tableExtent(r.End(), end) : recordEnd)) return recordEnd;
        const bool inside = r.End() <= end;
        if ((tag == kTagDocumentBody || tag == kTagSheetGroup) && depth < 2) {
            const uint64_t inner = walk(content, recordEnd, depth + 1, tag);
            if (inner < recordEnd) {
                *cut = inner;
                return kChainStop;
            }
        } else if (tag == kTagTableData && inside) {
            if (const uint64_t next = mendTable(p, length, end)) return next;
            leaveOut(p, length, "a sheet's cells (its TableData record)");
        } else if (tag == kTagSheetInfo && inside && length >= kBareSheetInfoSize) {
            bareSheetInfo(content, length);
        } else if (tag == kTagFormatTable && inside) {
            // Kept as it is: the filter, told of the stretches, reads the
            // number formats up to the first one they reach.
            EachMet(holes_, p, recordEnd, [&](const ByteRange& h) {
                out_.listed.push_back({std::max(h.begin, p), std::min(h.end, recordEnd)});
                return true;
            });
            out_.leftOut.push_back("the number formats from the first wiped one on (record " + tagInWords(tag) +
                                   " at byte " + std::to_string(p) + ")");
        } else if (inside) {
            leaveOut(p, length, "a record of the document (tag " + tagInWords(tag) + ")");
        } else {
            // The stream's end cuts this record: what comes before the damage stays.
            *cut = std::max(p, FirstMet(holes_, p, recordEnd));
            out_.leftOut.push_back("everything from byte " + std::to_string(*cut) + " on, which is damaged");
            return kChainStop;
        }
        return recordEnd;
    }

    // A chain of records from q that ends exactly at end, every header sound
    // and of the tags records here carry; a sheet group's own records as well.
    bool chainEndsAt(uint64_t q, uint64_t end, bool inner) const {
        if (!inner && q + kRecordHeaderSize > end) return false;
        bool fits = true;
        const uint64_t reached = WalkChain(records_, q, end, [&](const ChainRecord& r) {
            fits = r.tag >> 8 == kTagSheetGroup >> 8 && r.End() <= end &&
                   (inner || r.at != q || r.tag == kTagSheetGroup) &&
                   !(r.tag == kTagSheetGroup && !inner && !chainEndsAt(r.contentStart, r.End(), true));
            return fits ? r.End() : kChainStop;
        });
        return fits && reached == end;
    }

    // The first sheet group after the damage at p from which the records go
    // on to end; 0 when there is none.
    uint64_t resync(uint64_t p, uint64_t end) const {
        uint64_t from = p + kRecordHeaderSize;
        for (const ByteRange& h : holes_)
            if (h.begin < from && p < h.end) from = std::max(from, h.end);
        for (uint64_t q = from; q + kRecordHeaderSize <= end; ++q)
            if (chainEndsAt(q, end, false)) return q;
        return 0;
    }

    void leaveOut(uint64_t p, uint64_t length, const std::string& what) {
        fill(p, length);
        out_.leftOut.push_back(what + " at byte " + std::to_string(p));
    }

    void bareSheetInfo(uint64_t content, uint64_t length) {
        std::fill(b_.begin() + content, b_.begin() + content + length, 0);
        b_[content + kBareSheetInfoSize - 1] = 1;
        out_.leftOut.push_back("a sheet's name (its SheetInfo record) at byte " +
                               std::to_string(content - kRecordHeaderSize));
    }

    // Where the block length table after a TableData ends; where its header
    // is damaged, the end of the header.
    uint64_t tableExtent(uint64_t contentEnd, uint64_t end) const {
        const uint64_t table = contentEnd + kRecordHeaderSize;
        if (table > end) return end;
        ChainRecord head;
        if (!records_.Header(contentEnd, &head)) return table;
        return std::min<uint64_t>(head.End(), end);
    }

    // The column blocks of the content [content, contentEnd) told apart by
    // their records (calc/block_structure.h): a block's records all carry
    // tags of the 0x42nn family, the next block begins with its column
    // number. Each is (start, bytes after the column number, damaged). From
    // where a column number or a record header is damaged, the rest is one
    // damaged block, and *merged says so. False when they do not fill it.
    bool blocksFromRecords(uint64_t content, uint64_t contentEnd, std::vector<std::tuple<uint64_t, uint64_t, bool>>& blocks,
                           bool* merged) const {
        *merged = false;
        for (uint64_t q = content; q < contentEnd;) {
            bool hurt = damaged(q, q + 1), cut = hurt;
            uint64_t r = q + 1;
            if (!cut) {
                bool tooLong = false;
                r = WalkChain(records_, r, contentEnd, [&](const ChainRecord& record) {
                    if (record.tag >> 8 != kTagCellList >> 8) return kChainStop;
                    tooLong = record.End() > contentEnd;
                    if (tooLong) return kChainStop;
                    hurt = hurt || damaged(record.at, record.End());
                    return record.End();
                });
                if (tooLong) return false;
                // Where the walk stopped at a header that did not read.
                cut = r + kRecordHeaderSize <= contentEnd && damaged(r, r + kRecordHeaderSize);
            }
            if (cut) {
                if (contentEnd - q < 1 + kRecordHeaderSize) return false;
                blocks.emplace_back(q, contentEnd - q - 1, true);
                *merged = true;
                return true;
            }
            if (r == q + 1) return false;  // a block holds records
            blocks.emplace_back(q, r - q - 1, hurt);
            q = r;
        }
        return true;
    }

    // A TableData keeps every column block the damage spared: each damaged
    // one becomes its column number and one record that holds nothing. The
    // blocks are placed by the block length table where it is sound, and by
    // their records where it is not; the table is then written anew. Returns
    // where the records go on after the table, 0 when the blocks cannot be
    // told apart.
    uint64_t mendTable(uint64_t p, uint64_t length, uint64_t end) {
        const uint64_t content = p + kRecordHeaderSize, contentEnd = content + length;
        const uint64_t table = contentEnd + kRecordHeaderSize;
        if (table > end) return 0;
        ChainRecord head;
        const bool headSound = records_.Header(contentEnd, &head);
        const uint64_t tableEnd = headSound ? std::min<uint64_t>(head.End(), end) : 0;
        std::vector<std::tuple<uint64_t, uint64_t, bool>> blocks; // start, bytes after the column number, damaged
        bool merged = false;
        if (headSound && !damaged(table, tableEnd)) {
            // The blocks first, to be sure they fill the content exactly.
            for (uint64_t q = content, at = table; q < contentEnd; at += 4) {
                if (at + 4 > tableEnd) return 0;
                const uint64_t after = u32(&b_[at]);
                if (after < kRecordHeaderSize || q + 1 + after > contentEnd) return 0;
                blocks.emplace_back(q, after, damaged(q, q + 1 + after));
                q += 1 + after;
            }
        } else {
            if (!blocksFromRecords(content, contentEnd, blocks, &merged)) return 0;
            // The table anew: where its header is lost, its length is that of
            // every block found, so that the records after it keep their
            // places; where some blocks could not be told apart, how long it
            // was is lost, and the rest of the sheet becomes a SheetInfo
            // without a name, so that the sheet still ends.
            const uint64_t room = headSound ? tableEnd - table : 4 * blocks.size();
            const bool restLost = !headSound && merged;
            if (room < 4 * blocks.size() || table + room > end ||
                (restLost && end - (table + room) < kRecordHeaderSize + kBareSheetInfoSize))
                return 0;
            if (restLost) {
                const uint64_t info = table + room;
                put16(info, kTagSheetInfo);
                put32(info + 2, uint32_t(end - info - kRecordHeaderSize));
                bareSheetInfo(info + kRecordHeaderSize, end - info - kRecordHeaderSize);
            }
            if (!headSound) {
                put16(contentEnd, kTagLengthTable);
                put32(contentEnd + 2, uint32_t(room));
            }
            std::fill(b_.begin() + table, b_.begin() + table + room, 0);
            for (size_t i = 0; i < blocks.size(); ++i) put32(table + 4 * i, uint32_t(std::get<1>(blocks[i])));
            out_.leftOut.push_back("the block length table of a sheet's cells at byte " + std::to_string(contentEnd) +
                                   ", rebuilt from the blocks' records");
        }
        unsigned mended = 0;
        uint8_t column = 0;
        for (const auto& [start, after, hurt] : blocks) {
            if (hurt) {
                // A column number the damage took continues the column before.
                if (!damaged(start, start + 1)) column = b_[start];
                b_[start] = column;
                fill(start + 1, after - kRecordHeaderSize);
                ++mended;
            } else {
                column = b_[start];
            }
        }
        out_.leftOut.push_back(std::to_string(mended) + (mended == 1 ? " column block" : " column blocks") +
                               " of a sheet's cells at byte " + std::to_string(p));
        if (!headSound && merged) return end;
        return headSound ? tableEnd : table + 4 * blocks.size();
    }

    std::vector<uint8_t>& b_;
    const std::vector<ByteRange>& holes_;
    ByteRecords<std::vector<ByteRange>> records_; // the headers of b_, none that the holes touch
    StreamRepair out_;
};

} // namespace

StreamRepair repairDocumentStream(std::vector<uint8_t>& bytes, const std::vector<ByteRange>& holes) {
    if (holes.empty()) return {};
    return Repair(bytes, holes).run();
}

} // namespace sdc::host
