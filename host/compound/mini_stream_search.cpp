#include "host/compound/mini_stream_search.h"

#include <algorithm>
#include <cstdint>

namespace sdc::host::salvage {

using namespace cfb;

namespace {

// Chains are followed sector by sector for this much work, in proportion
// to the file, before each sector is taken in one chain only.
constexpr uint64_t kStepsPerSector = 32;
constexpr uint64_t kStepsAtLeast = uint64_t(1) << 24;
constexpr uint32_t kNone = UINT32_MAX;

// The heads of the mini sector table, as a level of count small sectors
// made over it would have them (their damage aside): in use or unknown, and
// led to by no known entry among the first count.
class MiniHeads {
public:
    explicit MiniHeads(const SectorTable& table) : table_(table), firstPointer_(table.next.size(), kNone) {
        for (uint32_t j = 0; j < table.next.size(); ++j) {
            const uint32_t to = table.next[j];
            if (table.known[j] && to < firstPointer_.size() && firstPointer_[to] == kNone) firstPointer_[to] = j;
        }
    }
    bool isHead(uint64_t i, uint32_t count) const {
        if (i >= table_.next.size()) return true; // no entry: unknown, and no known entry leads past the table
        if (firstPointer_[i] < count) return false;
        return !table_.known[i] || table_.next[i] < kFirstMark || table_.next[i] == kEndOfChain;
    }

private:
    const SectorTable& table_;
    std::vector<uint32_t> firstPointer_; // the first known entry that leads to each small sector
};

} // namespace

std::optional<Chain> findMiniContainer(const Level& file, const SectorTable& miniTable, uint64_t size,
                                       std::span<const BeginsAs> begins, std::optional<uint64_t> bound) {
    const uint32_t mostScore = uint32_t(begins.size());
    if (size == 0 || mostScore == 0) return std::nullopt;
    const uint32_t perSector = file.unit / kMiniSectorSize;
    BudgetHold held = file.memory() ? BudgetHold(*file.memory()) : BudgetHold();
    // The mini table's first pointers; for each sector its onward, stamp and
    // mark, and room in a chain's ids, pieces and places (21 bytes); passed.
    held.add(uint64_t(miniTable.next.size()) * 4 + uint64_t(file.count) * 21 + file.count / 8 + 64);
    const MiniHeads heads(miniTable);
    // Where a chain goes on from each sector it may pass, found once.
    std::vector<uint32_t> onward(file.count, kNone);
    for (uint32_t id = 0; id < file.count; ++id)
        if (!file.claimed[id]) onward[id] = file.after(id);
    // Whether a stream may begin in a small sector of each file sector: -1
    // not looked at yet; the scan of the file found it already.
    std::vector<int8_t> mayBegin(file.count, -1);
    if (!file.marks.empty())
        for (uint32_t id = 0; id < file.count; ++id) mayBegin[id] = (file.marks[id] & kMarkSmallSectorBegins) != 0;
    auto slotOf = [&](uint32_t id, uint32_t slot) {
        const uint32_t at = slot * kMiniSectorSize;
        return file.bytes(id).subspan(at, std::min<uint32_t>(kMiniSectorSize, file.sizeOf(id) - at));
    };
    auto slotsIn = [&](uint32_t bytes) { return (bytes + kMiniSectorSize - 1) / kMiniSectorSize; };
    auto anyBegins = [&](uint32_t id) {
        if (mayBegin[id] < 0) {
            mayBegin[id] = 0;
            for (uint32_t s = 0; s < slotsIn(file.sizeOf(id)) && !mayBegin[id]; ++s)
                for (BeginsAs b : begins) mayBegin[id] |= b(slotOf(id, s));
        }
        return mayBegin[id] != 0;
    };

    std::vector<uint32_t> stamp(file.count, kNone); // the head whose chain passed each sector last
    std::vector<bool> passed;                       // past the bound: the sectors some chain passed
    const uint64_t mostSteps = bound ? *bound : std::max(kStepsAtLeast, kStepsPerSector * file.count);
    uint64_t steps = 0;
    std::vector<uint32_t> ids, bestIds;
    std::vector<uint32_t> pieces; // bytes taken of each sector of the chain
    std::vector<uint32_t> mayHold; // places in the chain of its sectors where a stream may begin
    uint32_t bestScore = 0;
    for (uint32_t head = 0; head < file.count && bestScore < mostScore; ++head) {
        const bool bounded = steps >= mostSteps;
        if (bounded && passed.empty()) passed.assign(file.count, false);
        if ((bounded && passed[head]) || !file.isHead(head)) continue;
        // The chain's sectors, as follow() takes them.
        ids.clear();
        pieces.clear();
        mayHold.clear();
        uint64_t bytes = 0;
        for (uint32_t id = head; bytes < size;) {
            if (id >= file.count || stamp[id] == head || file.claimed[id] || (bounded && passed[id])) break;
            stamp[id] = head;
            if (bounded) passed[id] = true;
            ++steps;
            const uint32_t piece = uint32_t(std::min<uint64_t>(file.sizeOf(id), size - bytes));
            if (!file.damaged[id] && anyBegins(id)) {
                mayHold.push_back(uint32_t(ids.size()));
                steps += perSector;
            }
            ids.push_back(id);
            pieces.push_back(piece);
            bytes += piece;
            if (file.sizeOf(id) < file.unit) break; // the file ends inside it
            id = onward[id];
        }
        // How many of the streams begin at a head of the small sectors.
        const uint32_t count = uint32_t(std::min<uint64_t>((bytes + kMiniSectorSize - 1) / kMiniSectorSize, kFirstMark));
        uint32_t score = 0;
        for (BeginsAs b : begins) {
            bool found = false;
            for (size_t k = 0; k < mayHold.size() && !found; ++k) {
                const uint32_t at = mayHold[k], id = ids[at];
                for (uint32_t s = 0; s < slotsIn(pieces[at]) && !found; ++s)
                    found = heads.isHead(uint64_t(at) * perSector + s, count) && b(slotOf(id, s));
            }
            score += found;
        }
        if (score > bestScore) {
            bestScore = score;
            held.add(ids.size() * sizeof(uint32_t));
            bestIds = ids;
        }
    }
    if (bestScore == 0) return std::nullopt;
    return chainOf(file, std::move(bestIds), size);
}

} // namespace sdc::host::salvage
