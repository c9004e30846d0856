// A read-only OLE2 compound file: its header, sector tables, directory and
// mini stream read and checked once when opened, its streams then read as
// runs of contiguous sectors. A small file is read whole at once; a large
// one stays open, and its big streams are read from it when asked for.
// Every table is bounded by what the file's size can hold before it is
// taken, and counts in the document's memory budget.
#pragma once

#include "host/streams/storage_error.h"
#include "host/values/memory_budget.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sdc::host {

class CompoundFile {
public:
    // Where a stream's bytes lie in the file: consecutive runs of contiguous
    // sectors. A stream whose sector chain breaks off or leaves the file is
    // cut where the break is; size says how much of it can be read.
    struct StreamInfo {
        struct Run {
            uint64_t streamOffset; // where the run starts in the stream
            uint64_t fileOffset;   // or in the mini stream, for a small stream
            uint64_t length;
        };
        uint64_t size = 0;
        uint64_t listedSize = 0; // what the directory gives it: more than size where the chain breaks off
        std::vector<Run> runs;
        bool inMiniStream = false;
        BudgetHold memory; // the runs'
    };

    // Throws StorageError: CannotRead for system errors, NotStructuredStorage
    // for a file that is no compound file or whose tables are damaged; and
    // MemoryLimitError when its tables pass what memory allows (null: no limit).
    explicit CompoundFile(const std::string& path, MemoryBudget* memory = nullptr);
    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    // The root storage's direct children, streams and storages alike.
    std::vector<std::string> rootChildNames() const;
    std::vector<std::string> rootStreamNames() const;
    // A stream directly under the root; names compare without regard to ASCII
    // case. Throws MemoryLimitError when its runs pass what memory allows.
    std::optional<StreamInfo> findRootStream(std::string_view name) const;
    // The storages directly under the root (embedded objects' documents).
    std::vector<std::string> rootStorageNames() const;
    // The names of the streams and storages directly inside one of them, and
    // one of its streams (exact names). A damaged directory below the root
    // gives what can be read of it: the walk stops at a loop or a bad entry.
    std::vector<std::string> childNamesIn(std::string_view storage) const;
    std::optional<StreamInfo> findStreamIn(std::string_view storage, std::string_view name) const;
    // Copies up to n bytes from offset on; fewer at the end of the stream,
    // and after a read error of the file.
    size_t read(const StreamInfo& stream, uint64_t offset, void* out, size_t n) const;

private:
    struct Entry {
        std::string name;
        uint8_t type;
        uint32_t start;
        uint64_t size;
        uint32_t child; // a storage's first child
    };

    void openFile(const std::string& path);
    void parseHeader();
    void loadFat();
    void loadDirectory();
    void loadMiniStream();
    void collectRootChildren(uint32_t first);
    // A storage's children in name order; throws at damage when strict,
    // otherwise gives what came before it.
    std::vector<Entry> childrenOf(uint32_t first, bool strict) const;
    const Entry* rootStorage(std::string_view name) const;

    bool readAt(uint64_t offset, void* out, size_t n) const;
    bool readSector(uint32_t id, void* out) const;
    std::vector<uint32_t> chain(uint32_t start, uint64_t atMost, BudgetHold& held) const;
    StreamInfo streamOf(const Entry& entry) const;
    BudgetHold hold() const { return memory_ ? BudgetHold(*memory_) : BudgetHold(); }

    MemoryBudget* memory_;
    BudgetHold held_;            // the tables, the directory, the mini stream, the file held whole
    int fd_ = -1;                // open while the file is not held whole
    std::unique_ptr<uint8_t[]> whole_;
    uint64_t fileSize_ = 0;
    uint8_t header_[512];
    uint32_t sectorShift_ = 9;
    uint32_t sectorSize_ = 512;
    uint32_t sectorCount_ = 0; // sectors after the header, a short last one included
    uint32_t miniCutoff_ = 4096;
    std::vector<uint32_t> fat_;
    std::vector<uint32_t> miniFat_;
    std::vector<uint8_t> directory_;
    std::vector<uint8_t> miniStream_;
    std::vector<Entry> rootChildren_;
};

} // namespace sdc::host
