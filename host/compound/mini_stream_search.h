// Where the mini stream (the container of the small streams) lies when the
// root entry that names it is lost: the chain of the file's sectors in whose
// 64-byte sectors the most of the streams looked for begin, where the mini
// sector table has the heads of chains.
#pragma once

#include "host/compound/salvage_sectors.h"

#include <optional>
#include <span>

namespace sdc::host::salvage {

// Whether a stream begins with these bytes.
using BeginsAs = bool (*)(Bytes head);

// The chain of at most size bytes from the first head of the file's level
// in whose small sectors the most of begins are found, each at a head of
// miniTable; nothing when none is. Time in proportion to the file: past a
// bound of work (steps from one sector to the next; by default 32 for each
// sector of the file, and at least 2^24), a sector is looked at in one chain
// only (a later head on it is passed over, and a chain that runs into it
// ends there).
std::optional<Chain> findMiniContainer(const Level& file, const SectorTable& miniTable, uint64_t size,
                                       std::span<const BeginsAs> begins, std::optional<uint64_t> bound = {});

} // namespace sdc::host::salvage
