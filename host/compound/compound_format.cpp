/*
 * Decodes a directory entry's name and stream size from raw bytes, unchecked: the caller passes a
 * whole 128-byte entry.
 */
#include "host/compound/compound_format.h"

#include "host/values/utf8.h"

#include <algorithm>

namespace sdc::host::cfb {

std::string entryName(const uint8_t* entry) {
    // The cap keeps a damaged length inside the 64-byte name field.
    const size_t units = std::min<size_t>(u16(entry + kEntryNameLength) / 2, 32);
    std::string name;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = u16(entry + 2 * i);
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            const uint32_t low = u16(entry + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, past the surrogate check
                // below.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD; // a lone surrogate
        appendUtf8(name, c);
    }
    return name;
}

// Stray high bits would push a small stream over the mini stream limit.
uint64_t entryStreamSize(const uint8_t* entry, uint32_t sectorSize) {
    const uint64_t size = u64(entry + kEntryStreamSize);
    return sectorSize == 512 ? size & 0xFFFFFFFF : size; // the high half is not kept in small-sector files
}

} // namespace sdc::host::cfb
