// Writes the seed corpora of both fuzz targets: the fixture builder's
// documents, and the documents of a samples folder when one is given.
//
//   fuzz_seeds DOCUMENT_DIR OLE2_DIR [SAMPLES_DIR]
//
// The corpora are made at run time in the build folder; sample files and
// streams taken from them are never kept in the repository.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/framing.h"
#include "host/compound/ole2_storage.h"
#include "sdc/fixtures/ole2.h"
#include "sdc/fixtures/ole2_layout.h"
#include "sdc/fixtures/seeds.h"

namespace fs = std::filesystem;
using namespace sdc;

namespace {

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Each document under a few host behaviours: the default, a stop after
// every cell, and a save with a later restore.
void WriteDocumentSeeds(const fs::path& dir, const std::string& name, const fuzz::Streams& streams) {
    fuzz::Streams kept;
    for (const char* stream : fuzz::kStreamNames) {
        auto it = streams.find(stream);
        if (it != streams.end()) kept[stream] = it->second;
    }
    fuzz::HostBehaviour plain;
    WriteFile(dir / (name + "-plain"), fuzz::Frame(plain, kept));
    fuzz::HostBehaviour stopping;
    stopping.stopEveryCell = 1;
    stopping.flags = 3;
    stopping.windowKiB = 1;
    WriteFile(dir / (name + "-stop"), fuzz::Frame(stopping, kept));
    fuzz::HostBehaviour restoring;
    restoring.stopEveryCell = 2;
    restoring.flags = 0;
    restoring.save1 = 0x10;
    restoring.readChunk = 7;
    restoring.wide = 12;  // with cell formats and workbook calls
    WriteFile(dir / (name + "-restore"), fuzz::Frame(restoring, kept));
}

void Put32(std::vector<uint8_t>& file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(value >> (8 * i));
}

// Compound files damaged where the salvage must search: the sector table and
// the directory lost beside other data, the small streams' table said to run
// through it (every sector heads a chain through the rest of the file); a
// cut copy whose first sector of the table is wiped; a style stream of no
// bytes; a table counted for every sector.
void WriteDamagedFileSeeds(const fs::path& dir) {
    fixtures::Document doc;
    fixtures::SheetBuilder& sheet = doc.sheet("Data");
    for (uint16_t row = 0; row < 400; ++row) sheet.number(0, row, row).text(1, row, "t");
    fixtures::StreamMap streams = doc.streams();
    std::vector<uint8_t> other(64 * 512);
    for (size_t i = 0; i < other.size(); ++i) other[i] = uint8_t((i * 13 + 5) | 1);
    streams["Thumbnails"] = other;
    std::vector<uint8_t> file = fixtures::compoundFileBytes(streams);
    const fixtures::CompoundLayout layout = fixtures::compoundLayout(file);
    std::vector<uint8_t> lost = file;
    fixtures::wipeSectors(lost, layout, layout.fat);
    fixtures::wipeSectors(lost, layout, layout.directory);
    Put32(lost, fixtures::kHeaderMiniFatSectorCount, layout.sectorCount / 2);
    WriteFile(dir / "damaged-lost-tables.sdc", lost);
    std::vector<uint8_t> cut(file.begin(), file.begin() + 512 + file.size() / 2);
    if (!layout.fat.empty()) fixtures::wipeSectors(cut, layout, {layout.fat[0]});
    WriteFile(dir / "damaged-cut-table-wiped.sdc", cut);
    fixtures::StreamMap empty = fixtures::exampleDocument().streams();
    empty[fixtures::kStyleStream] = {};
    WriteFile(dir / "empty-style-stream.sdc", fixtures::compoundFileBytes(empty));
    // A header that counts a sector of the table for nearly every sector of
    // the file (the sparse files of gigabytes that once took as much memory).
    // At least two sectors of the table's worth of sectors: 256 KiB, of
    // which the fuzzer keeps the header and the first 64 KiB.
    constexpr uint64_t kHugeSize = 256 << 10;
    std::vector<uint8_t> huge = fixtures::compoundFileBytes(fixtures::exampleDocument().streams());
    fixtures::countTableSectorsFor(huge, kHugeSize);
    huge.resize(kHugeSize);
    WriteFile(dir / "huge-table.sdc", huge);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: fuzz_seeds DOCUMENT_DIR OLE2_DIR [SAMPLES_DIR]\n");
        return 2;
    }
    try {
        fs::path documents = argv[1], files = argv[2];
        fs::create_directories(documents);
        fs::create_directories(files);
        size_t count = 0;
        for (const auto& seed : fixtures::seedDocuments()) {
            WriteDocumentSeeds(documents, seed.name, seed.streams);
            WriteFile(files / (seed.name + ".sdc"), fixtures::compoundFileBytes(seed.streams));
            ++count;
        }
        WriteDamagedFileSeeds(files);
        count += 4;
        {
            // More sheets than the first index block holds, so the index grows.
            fixtures::Document d;
            for (int i = 0; i < 201; ++i) d.sheet("S" + std::to_string(i)).number(0, 0, i);
            WriteDocumentSeeds(documents, "201-sheets", d.streams());
            ++count;
        }
        if (argc == 4 && fs::is_directory(argv[3])) {
            for (const auto& entry : fs::directory_iterator(argv[3])) {
                if (entry.path().extension() != ".sdc") continue;
                const std::string stem = "sample-" + entry.path().stem().string();
                host::Ole2Storage storage(entry.path().string());
                WriteDocumentSeeds(documents, stem, storage.readRootStreams());
                fs::copy_file(entry.path(), files / (stem + ".sdc"), fs::copy_options::overwrite_existing);
                ++count;
            }
        }
        std::printf("%zu seed documents\n", count);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
        return 1;
    }
}
