// The tags of the records the document and style streams are made of, and
// the length of the header every record begins with. Plain numbers, so that
// the host's salvage of damaged files names them from here as well.
#pragma once

#include <cstdint>

namespace sdc::calc {

constexpr uint32_t kRecordHeaderSize = 6;  // a 16-bit tag, a 32-bit length of the content after it

constexpr uint16_t kTagDocumentBody = 0x422D;
constexpr uint16_t kTagSheetGroup = 0x4222;
constexpr uint16_t kTagTableData = 0x4240;
constexpr uint16_t kTagSheetInfo = 0x4242;
constexpr uint16_t kTagSheetTrailer = 0x4243;
constexpr uint16_t kTagCellList = 0x4250;
constexpr uint16_t kTagAttributeRuns = 0x4252;
constexpr uint16_t kTagFormatTable = 0x4228;
constexpr uint16_t kTagStyleBody = 0x4213;
constexpr uint16_t kTagStyleListHeader = 0x4214;
constexpr uint16_t kTagItemPool = 0x4211;
constexpr uint16_t kTagEndOfData = 0xFFFF;  // what a tag read at the end of a stream gives

}  // namespace sdc::calc
