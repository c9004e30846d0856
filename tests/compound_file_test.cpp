// The compound file reader against libgsf: every root stream of the real
// samples and of written files reads back byte for byte as libgsf reads it;
// damaged files give an error or a stream cut short, never a crash.
#include "host/compound/compound_file.h"
#include "host/compound/ole2_storage.h"
#include "sdc/fixtures/document.h"
#include "sdc/fixtures/ole2.h"
#include "sdc/fixtures/seeds.h"

#include <gsf/gsf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include "sample_files.h"
#include "temp_path.h"

namespace {

namespace fx = sdc::fixtures;
using sdc::host::CompoundFile;
using sdc::host::Ole2Storage;
using sdc::host::StorageError;
using Streams = std::map<std::string, std::vector<uint8_t>>;

std::string tempPath(const std::string& name) {
    return testTempPath(name);
}

// The stream is a temporary that closes at the end of the statement, so the bytes have been handed
// to the system before a reader opens the path. An existing file is replaced.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The same size and seed give the same bytes, and different seeds let a sector taken from the
// wrong stream show. Bits 16 to 23 are used because the low bits of such a generator repeat
// quickly. Seed 1 becomes 1103527590, whose byte there is 198.
std::vector<uint8_t> pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    return bytes;
}

// libgsf hands out counted references that the caller owns; this drops the one held by a Ref, also
// when an assertion leaves the function early.
struct Unref {
    void operator()(void* object) const {
        if (object) g_object_unref(object);
    }
};
template <class T>
using Ref = std::unique_ptr<T, Unref>;

// A compound file written by libgsf, with the given sector size; a name
// ending in '/' is an empty storage.
void writeWithGsf(const std::string& path, const Streams& streams, unsigned sectorSize = 512) {
    // Declared before the container, so it is released after it. The assertions here end only this
    // helper: a test that calls it goes on, with the failure recorded.
    Ref<GsfOutput> sink(gsf_output_stdio_new(path.c_str(), nullptr));
    ASSERT_TRUE(sink);
    Ref<GsfOutfile> ole(gsf_outfile_msole_new_full(sink.get(), sectorSize, 64));
    ASSERT_TRUE(ole);
    for (const auto& [name, bytes] : streams) {
        // Also serves as a number below: "Sub/" has four characters, and taking away one for a
        // storage leaves "Sub". A name must not be empty, since its last character is read.
        const bool storage = name.back() == '/';
        Ref<GsfOutput> child(gsf_outfile_new_child(ole.get(), name.substr(0, name.size() - storage).c_str(), storage));
        ASSERT_TRUE(child);
        // An empty stream is still created and closed, so it gets a directory entry that the
        // readers have to report.
        if (!bytes.empty()) {
            ASSERT_TRUE(gsf_output_write(child.get(), bytes.size(), bytes.data()));
        }
        ASSERT_TRUE(gsf_output_close(child.get()));
    }
    // Closing the container completes the tables and the directory. It comes after each child has
    // been closed, and without it the file could not be read back.
    ASSERT_TRUE(gsf_output_close(GSF_OUTPUT(ole.get())));
}

// The oracle: the root's direct child streams as libgsf reads them.
Streams readWithGsf(const std::string& path) {
    Streams streams;
    Ref<GsfInput> input(gsf_input_stdio_new(path.c_str(), nullptr));
    // A file libgsf cannot open gives an empty map, so callers have to tell that from a real
    // result.
    Ref<GsfInfile> root(input ? gsf_infile_msole_new(input.get(), nullptr) : nullptr);
    if (!root) return streams;
    for (int i = 0; i < gsf_infile_num_children(root.get()); ++i) {
        Ref<GsfInput> child(gsf_infile_child_by_index(root.get(), i));
        // Being a GsfInfile does not make a child a storage, since libgsf uses that type for its
        // streams as well. A stream reports -1 children and an empty storage 0, so the count
        // decides.
        if (!child || (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0)) continue;
        std::vector<uint8_t> bytes(size_t(gsf_input_size(child.get())));
        if (!bytes.empty()) gsf_input_read(child.get(), bytes.size(), bytes.data());
        streams.emplace(gsf_infile_name_by_index(root.get(), i), std::move(bytes));
    }
    return streams;
}

// Both readers agree on every stream, read whole and in pieces of odd sizes.
void expectSameAsGsf(const std::string& path) {
    SCOPED_TRACE(path);
    const Streams expected = readWithGsf(path);
    // Without this, a file that neither reader understands could pass as agreement between two
    // empty maps.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Ole2Storage(path).readRootStreams(), expected);
    const CompoundFile file(path);
    for (const auto& [name, bytes] : expected) {
        SCOPED_TRACE(name);
        const auto stream = file.findRootStream(name);
        ASSERT_TRUE(stream);
        ASSERT_EQ(stream->size, bytes.size());
        std::vector<uint8_t> pieces(bytes.size());
        // The steps run 1, 4, 13, 40, 121 and so on, so reads start and end inside sectors and
        // cross their borders. The last step may ask for more than is left: in a stream of 100
        // bytes, the read at 58 asks for 121 and has to return 42. It must not write past those,
        // as the buffer ends there.
        for (size_t at = 0, step = 1; at < pieces.size(); at += step, step = step * 3 + 1)
            ASSERT_EQ(file.read(*stream, at, &pieces[at], step), std::min(step, pieces.size() - at));
        EXPECT_EQ(pieces, bytes);
    }
}

TEST(CompoundFile, SamplesReadAsLibgsfReadsThem) {
    SKIP_WITHOUT_SAMPLES();
    size_t samples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sample_files::Folder()))
        if (entry.path().extension() == ".sdc") {
            expectSameAsGsf(entry.path().string());
            ++samples;
        }
    // A folder without a single .sdc file would otherwise pass with nothing compared.
    EXPECT_GT(samples, 0u);
}

TEST(CompoundFile, WrittenFilesReadAsLibgsfReadsThem) {
    const std::string path = tempPath("written.sdc");
    fx::writeCompoundFile(path, fx::exampleDocument().streams());
    expectSameAsGsf(path);

    // Sizes around the mini stream cutoff and the sector sizes, and empty streams.
    Streams streams;
    uint32_t seed = 1;
    // Streams below 4096 bytes lie in small sectors of 64 bytes and the others in ordinary ones,
    // so 4095 and 4096 take different paths. The other sizes fall just beside or exactly on a
    // sector's end.
    for (size_t size : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(65), size_t(511), size_t(512),
                        size_t(4095), size_t(4096), size_t(4097), size_t(8192), size_t(12288), size_t(100001)})
        streams["s" + std::to_string(size)] = pattern(size, seed++);
    streams["Sub/"] = {};
    for (unsigned sectorSize : {512u, 4096u}) {
        SCOPED_TRACE(sectorSize);
        writeWithGsf(path, streams, sectorSize);
        char shift = 0;
        // Byte 30 of the header holds the sector size as a power of two, 9 for 512 and 12 for
        // 4096. The check makes sure that libgsf used the size asked for; otherwise the second
        // round would only repeat the first.
        std::ifstream(path, std::ios::binary).seekg(30).read(&shift, 1);
        ASSERT_EQ(1u << shift, sectorSize);
        expectSameAsGsf(path);
        const CompoundFile file(path);
        // The names include the storage: thirteen streams and "Sub" make fourteen.
        EXPECT_EQ(file.rootChildNames().size(), streams.size());
        EXPECT_FALSE(file.findRootStream("Sub")) << "a storage is no stream";
        EXPECT_TRUE(file.findRootStream("S4096")) << "names compare without regard to case";
    }

    // Larger than the file the reader takes in whole, with more sector
    // tables than the header lists.
    writeWithGsf(path, {{"big", pattern(8 << 20, 7)}, {"small", pattern(100, 8)}});
    // 8 MiB fill 16384 sectors of 512 bytes. With 128 entries in a table sector that takes at
    // least 128 table sectors, and the header has room for 109.
    expectSameAsGsf(path);
    std::filesystem::remove(path);
}

// ---- damaged files -------------------------------------------------------------

uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
// Writes in the host's byte order, which matches the file's on little-endian machines. There is no
// bounds check, so the offset must lie at least four bytes before the end.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    std::memcpy(&b[at], &v, 4);
}

// Where the parts of a small-sector file lie, for damaging them.
struct Layout {
    // Refers to the bytes being damaged, so each offset is worked out from their state at that
    // moment. An offset needed after a change to the fields it depends on has to be taken first.
    const std::vector<uint8_t>& b;
    // The header takes the first 512 bytes, so sector 0 starts at 512 and sector 3 at 2048.
    size_t sector(uint32_t id) const { return (size_t(id) + 1) * 512; }
    // The header lists the table's sectors from byte 76, each with 128 entries. Sector 130 is
    // entry 2 of the second one listed. This holds only for table sectors named in the header
    // itself.
    size_t fatEntry(uint32_t id) const { return sector(get32(b, 76 + 4 * (id / 128))) + 4 * (id % 128); }
    // Looks only in the first sector of the small-sector table, so the number must be below 128.
    size_t miniFatEntry(uint32_t id) const { return sector(get32(b, 60)) + 4 * id; }
    size_t entry(const std::string& name) const {
        // Searches the first directory sector only. Its four entries of 128 bytes are just enough
        // for the root and the three streams of the damage test.
        for (size_t at = sector(get32(b, 48)), end = at + 512; at < end; at += 128) {
            std::string got;
            // Names are UTF-16 and their length, at byte 64, counts bytes including the closing
            // null. "Big" has length 8, so the loop takes offsets 0, 2 and 4. Only low bytes are
            // kept, which suits ASCII names.
            for (size_t i = 0; i + 2 < size_t(b[at + 64] | b[at + 65] << 8) && b[at + i]; i += 2) got += char(b[at + i]);
            if (got == name) return at;
        }
        ADD_FAILURE() << "no entry " << name;
        return 0;
    }
};

TEST(CompoundFile, DamagedFilesFailCleanlyOrCutTheStream) {
    const std::string path = tempPath("damaged.sdc");
    // Big lies in 18 ordinary sectors and Small in 4 small ones, so both kinds of chain can be
    // damaged. The expected sizes follow from that: Big with an endless size stops at the end of
    // its chain, 18 * 512 = 9216, and Small with its first link turned back on itself stops after
    // 64.
    const std::vector<uint8_t> big = pattern(3000 * 3, 1), small = pattern(200, 2);
    writeWithGsf(path, {{"Big", big}, {"Small", small}, {"Other", pattern(10, 3)}});
    const std::vector<uint8_t> good = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_EQ(good.size() % 512, 0u);

    // What a damaged file gives: an error with these words, or the stream
    // cut to this size (nothing for "as written") and read without a crash.
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, const Layout&)> damage;
        const char* error;
        std::string stream = "";
        size_t size = 0;
    } cases[] = {
        {"bad signature", [](auto& b, auto&) { b[0] ^= 0xFF; }, "not an OLE2 compound file"},
        {"bad byte order", [](auto& b, auto&) { b[28] = 0xFF; }, "byte order mark"},
        {"bad sector size", [](auto& b, auto&) { b[30] = 10; }, "sector size"},
        {"bad small sector size", [](auto& b, auto&) { b[32] = 7; }, "small sector size"},
        {"small-stream limit other than 4096", [](auto& b, auto&) { put32(b, 56, 0); }, "small-stream limit"},
        {"truncated header", [](auto& b, auto&) { b.resize(300); }, "ends inside its header"},
        {"FAT sector beyond the file", [](auto& b, auto&) { put32(b, 76, 0x00FFFFF0); }, "beyond the end"},
        {"more FAT sectors than the file holds", [](auto& b, auto&) { put32(b, 44, 1000); }, "larger than the file"},
        {"FAT sector list breaks off", [](auto& b, auto&) { put32(b, 44, 110), put32(b, 68, 0xFFFFFFFE), b.resize(120 * 512); },
         "breaks off"},
        {"directory beyond the file", [](auto& b, auto&) { put32(b, 48, 0x7FFFFFFF); }, "no root entry"},
        {"directory sibling cycle",
         [](auto& b, const Layout& l) { put32(b, l.entry("Other") + 68, uint32_t((l.entry("Other") - l.sector(get32(b, 48))) / 128)); },
         "loops"},
        {"directory sibling back to the root", [](auto& b, const Layout& l) { put32(b, l.entry("Other") + 72, 0); },
         "loops"},
        {"directory sibling past the directory", [](auto& b, const Layout& l) { put32(b, l.entry("Other") + 68, 5000); },
         "past the directory"},
        {"FAT chain cycle",
         [](auto& b, const Layout& l) {
             // An entry's first sector is at byte 116. libgsf wrote the stream in consecutive
             // sectors, so the next number is its second sector; pointing that one back to the
             // first leaves two sectors before the chain repeats.
             const uint32_t first = get32(b, l.entry("Big") + 116);
             put32(b, l.fatEntry(first + 1), first);
         },
         nullptr, "Big", 2 * 512},
        {"FAT chain into free space",
         [](auto& b, const Layout& l) { put32(b, l.fatEntry(get32(b, l.entry("Big") + 116)), 0xFFFFFFFF); }, nullptr,
         "Big", 512},
        {"mini FAT chain cycle",
         [](auto& b, const Layout& l) {
             const uint32_t first = get32(b, l.entry("Small") + 116);
             put32(b, l.miniFatEntry(first), first);
         },
         nullptr, "Small", 64},
        {"mini stream cut",
         [](auto& b, const Layout& l) { put32(b, l.entry("Root Entry") + 120, get32(b, l.entry("Small") + 116) * 64 + 100); },
         nullptr, "Small", 100},
        {"size far beyond the file", [](auto& b, const Layout& l) { put32(b, l.entry("Big") + 120, 0xFFFFFF00); },
         nullptr, "Big", 9216},
        {"file cut in the middle of a stream",
         [](auto& b, const Layout& l) { b.resize(l.sector(get32(b, l.entry("Big") + 116)) + 1000); }, "beyond the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the undamaged bytes, so damage does not add up from one to the
        // next.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes, Layout{bytes});
        writeFile(path, bytes);
        try {
            Ole2Storage storage(path);
            // Reached only if the file opened, which is a failure for a case that names an error.
            // Reading is inside the try block as well, so an error raised that late is judged by
            // the same rules.
            EXPECT_EQ(c.error, nullptr) << "opened";
            const auto streams = storage.readRootStreams();
            ASSERT_EQ(streams.count(c.stream), 1u);
            const std::vector<uint8_t>& written = c.stream == "Big" ? big : small;
            const std::vector<uint8_t>& got = streams.at(c.stream);
            EXPECT_EQ(got.size(), c.size);
            // What is read is what was written, as far as that goes.
            const size_t same = std::min(got.size(), written.size());
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + same, written.begin()));
        } catch (const StorageError& error) {
            // An error in a case that should have opened ends the test here, before the null
            // pointer would be used as a search text.
            ASSERT_NE(c.error, nullptr) << error.what();
            EXPECT_EQ(error.kind(), StorageError::Kind::NotStructuredStorage);
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
    }
    std::filesystem::remove(path);
}

} // namespace
