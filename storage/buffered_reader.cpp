#include "storage/buffered_reader.h"

#include <cstdlib>

#include "storage/host_services.h"

namespace sdc {
namespace {

uint32_t WindowSizeFromOption() {
    uint8_t value[16] = {};
    uint32_t size = sizeof value;
    if (UTGetGlobalOption(kOptionReaderBufferKiB, value, &size) != 0) return kDefaultWindow;
    uint32_t kib = uint32_t(value[0]) | uint32_t(value[1]) << 8 | uint32_t(value[2]) << 16 |
                   uint32_t(value[3]) << 24;
    if (kib == 0) return kDefaultWindow;
    if (kib > kLargestWindow / 1024) return kLargestWindow;
    return kib * 1024;
}

bool UseWidePair(StreamHandle h) {
    return h->query(h, kHandleQueryWideOk, 0) == 0 && h->seekWide != nullptr && h->tellWide != nullptr;
}

int32_t FoundEnd(BufferedReader* r) {
    r->filled = 0;
    r->remaining = 0;
    r->atEnd = 1;
    return -1;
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
    r->atEnd = 0;
    return r;
}

StreamHandle ReaderDestroy(BufferedReader* r) {
    StreamHandle handle = r->handle;
    std::free(r->buffer);
    std::free(r);
    return handle;
}

int32_t ReaderFill(BufferedReader* r) {
    StreamHandle h = r->handle;
    bool wide = UseWidePair(h);  // chosen anew at every fill
    r->windowStart += r->filled;

    int32_t moved;
    if (wide) {
        int64_t position = 0;
        h->tellWide(h, &position);
        moved = position == r->windowStart ? 0 : h->seekWide(h, kFromStart, r->windowStart);
    } else {
        uint32_t position = 0;
        h->tell(h, &position);
        moved = position == uint32_t(r->windowStart) ? 0 : h->seek(h, kFromStart, int32_t(uint32_t(r->windowStart)));
    }
    if (moved != 0) return FoundEnd(r);

    uint32_t got = 0;
    if (h->read(h, r->buffer, r->capacity, &got) != 0 || got == 0) return FoundEnd(r);
    if (got > r->capacity) got = r->capacity;  // a host that claims more than it was given room for
    r->filled = got;
    r->remaining = int32_t(got) - 1;
    r->cursor = r->buffer + 1;
    r->atEnd = 0;
    return r->buffer[0];
}

int32_t ReaderSeekFromEnd(BufferedReader* r, int32_t offset) {
    StreamHandle h = r->handle;
    uint32_t target;
    if (h->seek(h, kFromEnd, offset) != 0) return -1;
    if (h->tell(h, &target) != 0) return -1;
    return ReaderSeek(r, int32_t(target), kFromStart);
}

int32_t ReaderSeekOutside(BufferedReader* r, uint32_t target) {
    r->filled = 0;
    r->remaining = 0;
    r->atEnd = 0;
    StreamHandle h = r->handle;
    int32_t result = h->seek(h, kFromStart, int32_t(target));
    r->windowStart = target;
    return result == 0 ? 0 : -1;
}

}  // namespace sdc
