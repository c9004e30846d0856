/*
 * Keeps one block of a host stream in a heap buffer and replaces it when reads or seeks leave it.
 * The inline reads come to ReaderFill once the window runs out; it places the host handle, reads a
 * block and hands back its first byte, or records in stop why there is none. Between calls,
 * windowStart + filled - remaining is the reader's position, so these fields must change together.
 * ReaderDestroy frees the memory but gives the handle back still open.
 */
#include "storage/buffered_reader.h"

#include <cstdlib>

#include "interface/host_services.h"

namespace sdc {
namespace {

uint32_t WindowSizeFromOption() {
    uint8_t value[16] = {};
    uint32_t size = sizeof value;
    if (UTGetGlobalOption(kOptionReaderBufferKiB, value, &size) != 0) return kDefaultWindow;
    uint32_t kib = uint32_t(value[0]) | uint32_t(value[1]) << 8 | uint32_t(value[2]) << 16 |
                   uint32_t(value[3]) << 24;
    if (kib == 0) return kDefaultWindow;
    // Tested before the multiplication, which could overflow: 4194304 KiB times 1024 would wrap to
    // 0.
    if (kib > kLargestWindow / 1024) return kLargestWindow;
    return kib * 1024;
}

bool UseWidePair(StreamHandle h) {
    return h->query(h, kHandleQueryWideOk, 0) == 0 && h->seekWide != nullptr && h->tellWide != nullptr;
}

// Leaves an empty window at windowStart, so the position holds and a later read asks the host
// there again.
int32_t FoundEnd(BufferedReader* r) {
    r->filled = 0;
    r->held = 0;
    r->remaining = 0;
    r->stop = kStopDataEnd;
    return -1;
}

// The bytes of the buffer before the limit, and never fewer than those
// already read: a reader already past the limit reads nothing more.
uint32_t OpenBytes(const BufferedReader* r, uint32_t consumed) {
    int64_t open = r->limit - r->windowStart;
    if (open > int64_t(r->held)) open = r->held;
    if (open < int64_t(consumed)) open = consumed;
    return uint32_t(open);
}

}  // namespace

BufferedReader* ReaderCreate(StreamHandle handle) {
    uint32_t capacity = WindowSizeFromOption();
    auto* r = static_cast<BufferedReader*>(std::malloc(sizeof(BufferedReader)));
    if (r == nullptr) return nullptr;
    r->buffer = static_cast<uint8_t*>(std::malloc(capacity));
    if (r->buffer == nullptr) {
        std::free(r);
        return nullptr;
    }
    r->capacity = capacity;
    r->remaining = 0;
    r->filled = 0;
    r->windowStart = 0;
    r->cursor = r->buffer;
    r->handle = handle;
    r->held = 0;
    r->limit = kNoLimit;
    r->stop = kStopNone;
    return r;
}

StreamHandle ReaderDestroy(BufferedReader* r) {
    StreamHandle handle = r->handle;
    std::free(r->buffer);
    std::free(r);
    return handle;
}

int32_t ReaderFill(BufferedReader* r) {
    if (r->windowStart + r->filled >= r->limit) {
        r->remaining = 0;  // the window and the position stay as they are
        r->stop = kStopLimit;
        return -1;
    }
    StreamHandle h = r->handle;
    bool wide = UseWidePair(h);  // chosen anew at every fill
    // The window is used up, so its end is the position; after an empty window filled is 0 and the
    // same place is tried again.
    r->windowStart += r->filled;

    int32_t moved;
    if (wide) {
        int64_t position = 0;
        h->tellWide(h, &position);
        // In sequential reading the host already stands here and the seek is spared. The position
        // has to be asked for, since ReaderSeekFromEnd moves the handle without the window.
        moved = position == r->windowStart ? 0 : h->seekWide(h, kSeekFromStart, r->windowStart);
    } else {
        uint32_t position = 0;
        h->tell(h, &position);
        moved = position == uint32_t(r->windowStart) ? 0 : h->seek(h, kSeekFromStart, int32_t(uint32_t(r->windowStart)));
    }
    if (moved != 0) return FoundEnd(r);

    uint32_t got = 0;
    if (h->read(h, r->buffer, r->capacity, &got) != 0 || got == 0) return FoundEnd(r);
    if (got > r->capacity) got = r->capacity;  // a host that claims more than it was given room for
    r->held = got;
    // The first byte is returned at once and so counts as read: with 2048 bytes held and the limit
    // 500 past windowStart, filled is 500 and remaining 499.
    r->filled = OpenBytes(r, 1);
    r->remaining = int32_t(r->filled) - 1;
    r->cursor = r->buffer + 1;
    r->stop = kStopNone;
    return r->buffer[0];
}

void ReaderSetLimit(BufferedReader* r, int64_t limit) {
    // Neither cursor nor position moves. With 2048 bytes held from 1000 on and 600 read, a limit
    // of 1500 gives filled 600 and remaining 0; lifting it gives 2048 and 1448 again.
    uint32_t consumed = r->filled - uint32_t(r->remaining);
    r->limit = limit;
    r->filled = OpenBytes(r, consumed);
    r->remaining = int32_t(r->filled - consumed);
}

int32_t ReaderSeekFromEnd(BufferedReader* r, int32_t offset) {
    StreamHandle h = r->handle;
    uint32_t target;
    if (h->seek(h, kSeekFromEnd, offset) != 0) return -1;
    if (h->tell(h, &target) != 0) return -1;
    return ReaderSeek(r, int32_t(target), kSeekFromStart);
}

uint32_t ReaderStreamLength(BufferedReader* r) {
    const uint32_t back = ReaderTell(r);
    uint32_t length = 0xFFFFFFFFu;
    if (ReaderSeekFromEnd(r, 0) == 0) length = ReaderTell(r);
    ReaderSeek(r, int32_t(back), kSeekFromStart);
    return length;
}

int32_t ReaderSeekOutside(BufferedReader* r, uint32_t target) {
    r->filled = 0;
    r->held = 0;
    r->remaining = 0;
    r->stop = kStopNone;
    StreamHandle h = r->handle;
    int32_t result = h->seek(h, kSeekFromStart, int32_t(target));
    // Set even when the seek failed, so the position is the target and the next fill tries to go
    // there.
    r->windowStart = target;
    return result == 0 ? 0 : -1;
}

}  // namespace sdc
