#include "calc/style_index.h"

#include <algorithm>

#include "calc/item_lists.h"
#include "storage/cursor.h"

namespace sdc::calc {
namespace {

bool Grow(StyleIndex& index, uint32_t* capacity) {
    uint32_t wanted = *capacity == 0 ? 64 : *capacity * 2;
    if (wanted > (0xFFFFFFFFu / sizeof(StyleIndexEntry))) return false;
    HostBlockHandle block;
    if (index.handle == nullptr) {
        block = SYSNativeAlloc(wanted * sizeof(StyleIndexEntry));
    } else {
        SYSNativeUnlock(index.handle);
        block = SYSNativeReAlloc(index.handle, wanted * sizeof(StyleIndexEntry));
        if (block == nullptr) {
            index.entries = static_cast<StyleIndexEntry*>(SYSNativeLock(index.handle));
            return false;
        }
    }
    if (block == nullptr) return false;
    index.handle = block;
    index.entries = static_cast<StyleIndexEntry*>(SYSNativeLock(block));
    *capacity = wanted;
    return index.entries != nullptr;
}

// One walk along the chain, with the same ends as a search: the style body's
// end, the end of the data, a chain that does not lead ahead.
bool Build(FilterInstance* in) {
    StyleIndex& index = in->doc.styleIndex;
    Cursor c = StreamCursor(in->doc.styleReader);
    uint32_t capacity = 0;
    EntryChain chain = ChainFrom(c, uint32_t(in->doc.styleListPos), in->doc.styleListEnd);
    while (NextEntry(chain)) {
        if (index.count == capacity && !Grow(index, &capacity)) return false;
        index.entries[index.count++] = {uint16_t(chain.entry.number), 0, chain.entry.start};
    }
    // The chain only leads ahead, so positions order entries of one number as
    // the chain does; an in-place sort then needs no memory of its own.
    std::sort(index.entries, index.entries + index.count, [](const StyleIndexEntry& a, const StyleIndexEntry& b) {
        return a.number != b.number ? a.number < b.number : a.start < b.start;
    });
    return true;
}

}  // namespace

bool FindStyle(FilterInstance* in, Cursor& styles, uint16_t key, uint32_t* itemsEnd) {
    StyleIndex& index = in->doc.styleIndex;
    if (index.state == kStyleIndexNone) {
        bool built = Build(in);
        if (!built) ReleaseStyleIndex(in);
        index.state = built ? kStyleIndexReady : kStyleIndexUnavailable;
    }
    if (index.state != kStyleIndexReady) {
        return SearchStyleList(styles, uint32_t(in->doc.styleListPos), in->doc.styleListEnd, key, itemsEnd);
    }
    const StyleIndexEntry* begin = index.entries;
    const StyleIndexEntry* end = begin + index.count;
    const StyleIndexEntry* found = std::lower_bound(
        begin, end, key, [](const StyleIndexEntry& e, uint16_t k) { return e.number < k; });
    if (found == end || found->number != key) return false;
    // The entry's number and tail, as a search that reached it would read them.
    return SearchStyleList(styles, found->start, in->doc.styleListEnd, key, itemsEnd);
}

void ReleaseStyleIndex(FilterInstance* in) {
    StyleIndex& index = in->doc.styleIndex;
    if (index.handle != nullptr) {
        if (index.entries != nullptr) SYSNativeUnlock(index.handle);
        SYSNativeFree(index.handle);
    }
    index = StyleIndex{};
}

}  // namespace sdc::calc
