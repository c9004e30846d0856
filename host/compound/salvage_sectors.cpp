#include "host/compound/salvage_sectors.h"

namespace sdc::host::salvage {

void Level::setData(Bytes bytes, uint32_t unitSize) {
    data = bytes;
    unit = unitSize;
    count = uint32_t(std::min<uint64_t>((bytes.size() + unit - 1) / unit, cfb::kFirstMark));
    next.assign(count, cfb::kFree);
    known.assign(count, false);
    damaged.assign(count, false);
    pointedTo.assign(count, false);
    claimed.assign(count, false);
    table.assign(count, false);
}

void Level::notePointers() {
    for (uint32_t id = 0; id < count; ++id)
        if (known[id] && next[id] < count) pointedTo[next[id]] = true;
}

Chain follow(const Level& level, uint32_t head, uint64_t limit, bool stopAtDamage) {
    Chain chain;
    std::vector<bool> seen(level.count);
    for (uint32_t id = head; chain.bytes.size() < limit;) {
        if (id >= level.count || seen[id] || level.claimed[id]) break;
        seen[id] = true;
        const bool last = level.lastMayBeZeros && limit - chain.bytes.size() <= level.unit;
        if (level.damaged[id] && stopAtDamage && !last) {
            chain.endsAtDamage = true;
            break;
        }
        const Bytes piece = level.bytes(id).first(size_t(std::min<uint64_t>(level.sizeOf(id), limit - chain.bytes.size())));
        chain.ids.push_back(id);
        chain.damaged.push_back(level.damaged[id]);
        chain.bytes.insert(chain.bytes.end(), piece.begin(), piece.end());
        if (level.sizeOf(id) < level.unit) break; // the file ends inside it
        id = level.after(id);
    }
    return chain;
}

Chain chainOf(const Level& level, const std::vector<uint32_t>& ids, uint64_t limit) {
    Chain chain;
    for (uint32_t id : ids) {
        if (chain.bytes.size() >= limit) break;
        const Bytes piece = level.bytes(id).first(size_t(std::min<uint64_t>(level.sizeOf(id), limit - chain.bytes.size())));
        chain.ids.push_back(id);
        chain.damaged.push_back(level.damaged[id]);
        chain.bytes.insert(chain.bytes.end(), piece.begin(), piece.end());
    }
    return chain;
}

void claim(Level& level, const Chain& chain) {
    for (uint32_t id : chain.ids) level.claimed[id] = true;
}

} // namespace sdc::host::salvage
