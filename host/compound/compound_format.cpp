#include "host/compound/compound_format.h"

#include <algorithm>

namespace sdc::host::cfb {

namespace {

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string entryName(const uint8_t* entry) {
    const size_t units = std::min<size_t>(u16(entry + kEntryNameLength) / 2, 32);
    std::string name;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = u16(entry + 2 * i);
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            const uint32_t low = u16(entry + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD; // a lone surrogate
        appendUtf8(name, c);
    }
    return name;
}

uint64_t entryStreamSize(const uint8_t* entry, uint32_t sectorSize) {
    const uint64_t size = u64(entry + kEntryStreamSize);
    return sectorSize == 512 ? size & 0xFFFFFFFF : size; // the high half is not kept in small-sector files
}

} // namespace sdc::host::cfb
