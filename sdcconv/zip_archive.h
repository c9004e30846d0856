// A ZIP archive written into an open, seekable file through minizip: parts
// stored as they are, or deflated elsewhere and handed over raw, piece by
// piece, so that no part is ever held whole here. Each part's local header
// is written before its data and completed when the part ends (the file is
// seeked back), so no data descriptors are used.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace sdc::conv {

class OutputBudget;

class ZipArchive {
public:
    // Writes into file from its current position; what is written counts
    // against budget when there is one. path names the output in messages.
    ZipArchive(std::FILE* file, std::filesystem::path path, OutputBudget* budget);
    ~ZipArchive(); // an archive not closed is left incomplete, its file the caller's to abandon
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // A part stored without compression and without extra fields (the first
    // part of an ODF package, its media type).
    void addStored(const std::string& name, std::string_view content);

    // A deflated part: begin, the raw deflate bytes in order, then end with
    // the CRC-32 and size of what they inflate to. large: the part may pass
    // 4 GiB, so its headers leave room for 64-bit sizes.
    void beginDeflated(const std::string& name, bool large);
    void writeRaw(std::string_view deflated);
    void endDeflated(uint32_t crc, uint64_t size);

    // Writes the central directory; the archive is complete.
    void close();

    // Set when a write failed for want of budget (--max-output).
    bool overBudget() const { return overBudget_; }

    // Called by the file functions minizip is given.
    struct Io;

private:
    [[noreturn]] void fail(const std::string& what) const;
    void check(int status, const char* what) const;

    std::FILE* file_;
    std::filesystem::path path_;
    OutputBudget* budget_;
    void* zip_ = nullptr; // minizip's zipFile
    uint64_t end_ = 0;    // the furthest byte written, relative to the start
    uint64_t start_ = 0;  // where the archive begins in the file
    int error_ = 0;       // errno of the first failed write
    bool overBudget_ = false;
    bool discarding_ = false;
    // The end records minizip writes as it closes the archive.
    static constexpr uint32_t kEndSignature = 0x06054b50, kZip64EndSignature = 0x06064b50,
                              kZip64LocatorSignature = 0x07064b50;
    static constexpr uint64_t kNoEnd = ~uint64_t(0);
    uint64_t entries_ = 0;    // parts begun
    bool closing_ = false;
    uint64_t endAt_ = kNoEnd; // where the plain end record begins
    bool zip64End_ = false;   // minizip wrote the ZIP64 end records
};

} // namespace sdc::conv
