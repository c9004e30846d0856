/*
 * Converts between one flat byte string and host settings with up to four named streams: a header
 * whose first byte flags the streams present, then a four-byte length and the bytes of each.
 */
#include "fuzz/framing.h"

#include <algorithm>

namespace sdc::fuzz {

Case Unframe(const uint8_t* data, size_t size) {
    Case c;
    uint8_t header[kHeaderSize] = {};
    // Short input leaves the remaining settings 0.
    std::copy(data, data + std::min(size, kHeaderSize), header);
    c.host = {header[0], header[1], header[2], header[3], header[4], header[5], header[6], header[7]};
    size_t at = std::min(size, kHeaderSize);
    for (int i = 0; i < 4; ++i) {
        if ((c.host.present & (1u << i)) == 0) continue;
        uint32_t length = 0;
        for (int b = 0; b < 4 && at < size; ++b) length |= uint32_t(data[at++]) << (8 * b);
        // A length past the end takes what is left; later flagged streams then exist but are
        // empty.
        size_t take = std::min<size_t>(length, size - at);
        c.streams[kStreamNames[i]].assign(data + at, data + at + take);
        at += take;
    }
    return c;
}

std::vector<uint8_t> Frame(const HostBehaviour& host, const Streams& streams) {
    HostBehaviour h = host;
    // Rebuilt from the map, since Unframe relies on these bits to find the streams.
    h.present = 0;
    for (int i = 0; i < 4; ++i) {
        if (streams.count(kStreamNames[i]) != 0) h.present |= uint8_t(1u << i);
    }
    // Same order as Unframe reads.
    std::vector<uint8_t> out = {h.present, h.stopEveryCell, h.flags, h.save1, h.windowKiB, h.readChunk, h.wide, h.save2};
    for (int i = 0; i < 4; ++i) {
        auto it = streams.find(kStreamNames[i]);
        if (it == streams.end()) continue;
        uint32_t length = uint32_t(it->second.size());
        for (int b = 0; b < 4; ++b) out.push_back(uint8_t(length >> (8 * b)));
        out.insert(out.end(), it->second.begin(), it->second.end());
    }
    return out;
}

}  // namespace sdc::fuzz
