#include "merged_areas.h"

#include <algorithm>
#include <map>
#include <queue>

namespace sdc::conv {

ResolvedMerges resolveMerges(const std::vector<host::MergedRange>& merges, uint32_t lastRow, uint32_t lastColumn) {
    ResolvedMerges out;
    std::vector<const host::MergedRange*> order;
    order.reserve(merges.size());
    for (const host::MergedRange& m : merges) {
        if (m.firstRow == m.lastRow && m.firstColumn == m.lastColumn) continue; // one cell: nothing merged
        if (m.lastRow > lastRow || m.lastColumn > lastColumn) ++out.outside;
        else order.push_back(&m);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const host::MergedRange* a, const host::MergedRange* b) { return a->firstRow < b->firstRow; });
    // The kept areas that reach the row swept: their columns, first -> last.
    std::map<uint32_t, uint32_t> open;
    using Ending = std::pair<uint32_t, uint32_t>; // last row, first column
    std::priority_queue<Ending, std::vector<Ending>, std::greater<>> endings;
    out.kept.reserve(order.size());
    for (const host::MergedRange* m : order) {
        while (!endings.empty() && endings.top().first < m->firstRow) {
            open.erase(endings.top().second);
            endings.pop();
        }
        // The open areas never overlap, so only the last that starts at or
        // left of the area's last column can reach into it.
        auto after = open.upper_bound(m->lastColumn);
        if (after != open.begin() && std::prev(after)->second >= m->firstColumn) {
            ++out.overlapping;
            continue;
        }
        open.emplace(m->firstColumn, m->lastColumn);
        endings.emplace(m->lastRow, m->firstColumn);
        out.kept.push_back(*m);
    }
    return out;
}

} // namespace sdc::conv
