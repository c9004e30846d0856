// Gets a document's streams back out of a damaged compound file. Where the
// directory still says where a stream lies it is followed; where it is lost
// or wrong, the streams are found from the sector tables' chains (a chain's
// first sector is one no other sector leads to) and from their own first
// bytes. Where a sector of the sector table is lost, the sectors it covered
// are taken in order, as writers lay streams out in runs. A sector wiped to
// zeros ends the stream that runs into it, so that nothing is read from it.
#pragma once

#include "host/streams/memory_storage.h"
#include "host/compound/stream_repair.h"
#include "host/values/memory_budget.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sdc::host {

// How a stream of a damaged file was come by.
enum class StreamOrigin : uint8_t {
    Directory,   // through its directory entry
    SectorChain, // the directory lost it: a chain of sectors that begins as the stream does
    MiniChain,   // the same, among the small streams of the mini stream
    Rebuilt,     // nothing of it is left: an empty stream stands in, so that the document opens
};

struct RecoveredStream {
    std::string name;
    StreamOrigin origin = StreamOrigin::Directory;
    std::vector<uint8_t> bytes;
    uint64_t expectedSize = 0; // what its directory entry or its own first record says; 0 when neither does
    bool endsAtDamage = false; // it runs into a wiped or lost sector
    uint64_t length = 0;       // of bytes, also once they are taken
    // Records of a document stream that wiped sectors damaged, left out (see
    // host/document_stream_repair.h), in words.
    std::vector<std::string> leftOut;
    // Wiped stretches left in it, which the filter is told of.
    std::vector<ByteRange> damaged;
    BudgetHold memory; // what its bytes take

    bool cut() const { return endsAtDamage || length < expectedSize; }
    bool whole() const { return origin != StreamOrigin::Rebuilt && !cut() && leftOut.empty(); }
    // "found through the directory", "found from its sector chain, cut at 4096 of 73554 bytes", ...
    std::string describe() const;
};

struct SalvagedFile {
    std::vector<std::string> problems;    // what is wrong with the container, in words
    std::vector<RecoveredStream> streams; // the document's streams that were found or rebuilt

    // Something was wrong: a problem, or a stream that is not whole from the directory.
    bool damaged() const;
    const RecoveredStream* find(std::string_view name) const;
    // The streams' bytes, moved out (the memory they take stays held here),
    // with the list of wiped stretches beside each mended one.
    StreamMap takeStreams();
};

// The streams a salvage looks for: the three a document needs, then its version list.
const std::vector<std::string>& salvagedStreamNames();

// Reads what is left of the compound file at path, from the file as it
// needs (a large file is never held whole). Throws StorageError when the
// file cannot be read or has no compound-file header; MemoryLimitError when
// what it takes passes the budget (null: no limit).
SalvagedFile salvageCompoundFile(const std::string& path, MemoryBudget* memory = nullptr);
// The same over the file's bytes.
SalvagedFile salvageCompoundBytes(std::vector<uint8_t> file, MemoryBudget* memory = nullptr);

} // namespace sdc::host
