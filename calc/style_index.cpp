#include "calc/style_index.h"

#include <algorithm>

#include "calc/item_lists.h"
#include "storage/cursor.h"

namespace sdc::calc {
namespace {

constexpr Growth kIndexGrowth = {64, 2, 0};  // twice the room at each growth

// One walk along the chain, with the same ends as a search: the style body's
// end, the end of the data, a chain that does not lead ahead.
bool Build(Session* in) {
    StyleIndex& index = in->doc.styleIndex;
    Cursor c = StreamCursor(in->doc.styleReader);
    EntryChain chain = ChainFrom(c, uint32_t(in->doc.styleListPos), in->doc.styleListEnd);
    while (NextEntry(chain)) {
        if (index.count == index.entries.capacity && !GrowArray(index.entries, kIndexGrowth)) return false;
        index.entries.items[index.count++] = {uint16_t(chain.entry.number), 0, chain.entry.start};
    }
    // The chain only leads ahead, so positions order entries of one number as
    // the chain does; an in-place sort then needs no memory of its own.
    StyleIndexEntry* entries = index.entries.items;
    std::sort(entries, entries + index.count, [](const StyleIndexEntry& a, const StyleIndexEntry& b) {
        return a.number != b.number ? a.number < b.number : a.start < b.start;
    });
    return true;
}

}  // namespace

bool FindStyle(Session* in, Cursor& styles, uint16_t key, uint32_t* itemsEnd) {
    StyleIndex& index = in->doc.styleIndex;
    if (index.state == kStyleIndexNone) {
        bool built = Build(in);
        if (!built) ReleaseStyleIndex(in);
        index.state = built ? kStyleIndexReady : kStyleIndexUnavailable;
    }
    if (index.state != kStyleIndexReady) {
        return SearchStyleList(styles, uint32_t(in->doc.styleListPos), in->doc.styleListEnd, key, itemsEnd);
    }
    const StyleIndexEntry* begin = index.entries.items;
    const StyleIndexEntry* end = begin + index.count;
    const StyleIndexEntry* found = std::lower_bound(
        begin, end, key, [](const StyleIndexEntry& e, uint16_t k) { return e.number < k; });
    if (found == end || found->number != key) return false;
    // The entry's number and tail, as a search that reached it would read them.
    return SearchStyleList(styles, found->start, in->doc.styleListEnd, key, itemsEnd);
}

void ReleaseStyleIndex(Session* in) {
    StyleIndex& index = in->doc.styleIndex;
    GiveBackArray(index.entries);
    index = StyleIndex{};
}

}  // namespace sdc::calc
