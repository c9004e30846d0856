// The layout of an OLE2 compound file, as far as the host reads it: the
// header's fields, the marks of the sector tables and the directory entry's
// fields. Shared by the strict reader and by the salvage of damaged files.
#pragma once

#include <cstdint>
#include <string>

namespace sdc::host::cfb {

inline constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
inline constexpr uint32_t kHeaderSize = 512;
inline constexpr uint32_t kMiniSectorSize = 64;
inline constexpr uint32_t kEntrySize = 128;

// Header fields, offsets from the start of the file.
inline constexpr size_t kByteOrder = 28;       // u16 0xFFFE
inline constexpr uint16_t kByteOrderMark = 0xFFFE;
inline constexpr size_t kSectorShift = 30;     // u16, 9 or 12
inline constexpr size_t kMiniSectorShift = 32; // u16, 6
inline constexpr size_t kFatSectorCount = 44;
inline constexpr size_t kDirectoryStart = 48;
inline constexpr size_t kMiniCutoff = 56;      // streams below this size live in the mini stream
inline constexpr uint32_t kMiniStreamCutoff = 4096; // the one value of that field
inline constexpr size_t kMiniFatStart = 60;
inline constexpr size_t kMiniFatSectorCount = 64;
inline constexpr size_t kFatListNext = 68;     // the first sector of the rest of the FAT sector list
inline constexpr size_t kFatList = 76;         // the first 109 FAT sector ids
inline constexpr uint32_t kHeaderFatEntries = 109;

// Values of sector table entries from here on are marks, not sector ids.
inline constexpr uint32_t kFirstMark = 0xFFFFFFFA;
inline constexpr uint32_t kFatListMark = 0xFFFFFFFC;
inline constexpr uint32_t kFatMark = 0xFFFFFFFD;
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kFree = 0xFFFFFFFF;
inline constexpr uint32_t kNoEntry = 0xFFFFFFFF; // a directory link to nothing

// Directory entry fields, offsets from the entry's start.
inline constexpr size_t kEntryNameLength = 64; // u16, bytes with the terminator
inline constexpr size_t kEntryType = 66;
inline constexpr size_t kEntryLeft = 68;
inline constexpr size_t kEntryRight = 72;
inline constexpr size_t kEntryChild = 76;
inline constexpr size_t kEntryStart = 116;
inline constexpr size_t kEntryStreamSize = 120; // u64; only the low half in small-sector files
inline constexpr uint8_t kStorage = 1, kStream = 2, kRoot = 5;

inline uint16_t u16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t u64(const uint8_t* p) {
    return uint64_t(u32(p)) | uint64_t(u32(p + 4)) << 32;
}

// The entry's name in UTF-8 (the field holds UTF-16LE code units).
std::string entryName(const uint8_t* entry);
// The entry's stream size, as the file's sector size lets it be read.
uint64_t entryStreamSize(const uint8_t* entry, uint32_t sectorSize);

} // namespace sdc::host::cfb
