// The input of the whole-document fuzz target: a small header that says how
// the host behaves, then the child streams, each with a 32-bit length.
//
//   byte 0   which streams are present (bit i: kStreamNames[i])
//   byte 1   stop request after every nth cell (0: never)
//   byte 2   bit 0: take control back at sheet ends; bit 1: call the entry
//            points again after the document's end and after close
//   byte 3   first save and restore: save before read (low nibble), restore
//            that many reads later plus one (high nibble); 0: none
//   byte 4   reader window option in KiB (0: unset; 255: set to 0)
//   byte 5   most bytes a host read delivers (0: as many as asked)
//   byte 6   bit 0: no wide seek and tell; bit 1: query 24 refuses them;
//            bit 2: date and time formats of constant numbers (option 113);
//            bit 3: the workbook extension calls (option 115);
//            bit 4: every whole cell of a cut table (option 116);
//            bit 5: property dates with their times (option 114)
//   byte 7   second save and restore, as byte 3
//
// Then, for each present stream in order, a little-endian u32 length and
// that many bytes; a length beyond the input takes what is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sdc::fuzz {

inline constexpr const char* kStreamNames[4] = {"StarCalcDocument", "SfxStyleSheets", "SfxDocumentInfo",
                                                "VersionList"};
inline constexpr size_t kHeaderSize = 8;

struct HostBehaviour {
    uint8_t present = 0x0F;
    uint8_t stopEveryCell = 0;
    uint8_t flags = 1;
    uint8_t save1 = 0;
    uint8_t windowKiB = 0;
    uint8_t readChunk = 0;
    uint8_t wide = 0;
    uint8_t save2 = 0;
};

using Streams = std::map<std::string, std::vector<uint8_t>>;

struct Case {
    HostBehaviour host;
    Streams streams;
};

// Any input is a case: missing bytes count as 0 or as an empty stream.
Case Unframe(const uint8_t* data, size_t size);
std::vector<uint8_t> Frame(const HostBehaviour& host, const Streams& streams);

}  // namespace sdc::fuzz
