// A workbook's package: parts written into a ZIP archive one after another,
// each either whole or streamed as its text is made (XmlOut), deflated in
// pieces that may also come from helper threads or from a store kept aside.
// The parts and their media types are listed as they are written, for the
// package's own index ([Content_Types].xml, a manifest). XLSX and ODS are
// two vocabularies over it.
#pragma once

#include "deflate_pieces.h"
#include "xml_out.h"
#include "zip_archive.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sdc::conv {

class OutputBudget;

// What a package writer holds however large its parts: the buffer of the
// part being written and what deflates it (zlib's state, and libdeflate's
// for parts deflated whole).
inline constexpr uint64_t kPackageWriterBytes = XmlOut::kCapacity + (768 << 10);

class PackageWriter {
public:
    PackageWriter(std::FILE* file, std::filesystem::path path, OutputBudget* budget, Unwritable unwritable);

    struct Part {
        std::string name;      // "xl/styles.xml"
        std::string mediaType; // empty where the package's index needs none
    };
    // The parts written so far, in order.
    const std::vector<Part>& parts() const { return parts_; }

    // A part stored as it is, without compression.
    void addStored(const std::string& name, std::string_view content, std::string mediaType = {});
    // A part whose text is at hand, deflated whole.
    void addPart(const std::string& name, std::string_view content, std::string mediaType = {});

    // A part written as it is made: its text goes to out() until endPart.
    // One part at a time.
    void beginPart(const std::string& name, std::string mediaType = {});
    XmlOut& out() { return out_; }
    // A stretch of pieces kept aside (their bytes joined), after what out() holds.
    void appendJoined(uint32_t crc, uint64_t size, const std::function<void(ZipArchive&)>& writeBytes);
    void endPart();

    // The archive's central directory: the package is complete.
    void close();

    PieceDeflater& deflater() { return deflater_; }
    const std::filesystem::path& path() const { return path_; }

private:
    class Stream final : public PieceSink {
    public:
        explicit Stream(PackageWriter& package) : package_(package) {}
        void take(DeflatedPiece& piece) override { package_.writePiece(piece); }

    private:
        PackageWriter& package_;
    };
    void startStreaming();
    void writePiece(const DeflatedPiece& piece);

    std::filesystem::path path_;
    ZipArchive archive_;
    PieceDeflater deflater_;
    XmlOut out_;
    Stream stream_{*this};
    std::vector<Part> parts_;
    std::string partName_; // of the part being written
    bool inPart_ = false, streaming_ = false;
    uint32_t crc_ = 0;
    uint64_t size_ = 0;
};

} // namespace sdc::conv
