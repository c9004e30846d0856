#include "host/values/pod_array.h"

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace sdc::host {

void prefaultPages(void* begin, void* end) {
    static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(end);
    // Pages already present are left as they are; a refusal (an older
    // system) leaves the pages to be faulted in one by one.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

namespace {

// A document holds a few large arrays at once (a sheet's cells, texts, runs,
// formulas and their texts, the order it is read back in): room for them all.
constexpr int kMostBlocks = 8;

struct KeptBlocks {
    size_t most = 0, held = 0;
    int count = 0;
    LargeBlock blocks[kMostBlocks];

    void freeAll() {
        for (int i = 0; i < count; ++i) std::free(blocks[i].data);
        count = 0;
        held = 0;
    }
    ~KeptBlocks() {
        freeAll();
        most = 0; // an array that outlives the thread's blocks frees its own
    }
};

thread_local KeptBlocks kept;

} // namespace

void keepLargeBlocks(size_t mostBytes) {
    kept.freeAll();
    kept.most = mostBytes;
}

LargeBlock takeLargeBlock() {
    if (kept.count == 0) return {nullptr, 0, 0};
    int largest = 0;
    for (int i = 1; i < kept.count; ++i)
        if (kept.blocks[i].bytes > kept.blocks[largest].bytes) largest = i;
    const LargeBlock block = kept.blocks[largest];
    kept.blocks[largest] = kept.blocks[--kept.count];
    kept.held -= block.bytes;
    return block;
}

bool giveBackLargeBlock(const LargeBlock& block) {
    if (block.data == nullptr || block.bytes > kept.most) return false;
    // Room is made by letting smaller blocks go: the largest are the ones
    // a next document of the same kind needs.
    while (kept.count == kMostBlocks || kept.held + block.bytes > kept.most) {
        int smallest = 0;
        for (int i = 1; i < kept.count; ++i)
            if (kept.blocks[i].bytes < kept.blocks[smallest].bytes) smallest = i;
        if (kept.count == 0 || kept.blocks[smallest].bytes >= block.bytes) return false;
        std::free(kept.blocks[smallest].data);
        kept.held -= kept.blocks[smallest].bytes;
        kept.blocks[smallest] = kept.blocks[--kept.count];
    }
    kept.blocks[kept.count++] = block;
    kept.held += block.bytes;
    return true;
}

size_t largeBlocksKept() { return kept.held; }

}  // namespace sdc::host
