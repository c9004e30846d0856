// The salvage of damaged compound files: the real samples cut at many points
// and with single sectors wiped. Every stream it gives back is the stream of
// the undamaged file, or the start of it; nothing is made up.
#include "host/compound/compound_salvage.h"
#include "host/compound/ole2_storage.h"
#include "sdc/fixtures/document.h"
#include "sdc/fixtures/ole2.h"
#include "sdc/fixtures/ole2_layout.h"
#include "sdc/fixtures/seeds.h"
#include "sample_files.h"
#include "temp_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace {

using sdc::host::Ole2Storage;
using sdc::host::RecoveredStream;
using sdc::host::SalvagedFile;
using sdc::host::StreamOrigin;
using Bytes = std::vector<uint8_t>;

const char* const kSampleNames[] = {"nimp-calc31.sdc", "cellformats-calc4.sdc", "cellformats-calc5.sdc",
                                    "example-calc52.sdc"};
constexpr size_t kSector = 512;

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The streams of the undamaged file, as the strict reader reads them.
std::map<std::string, Bytes> wholeStreams(const std::string& path) {
    return Ole2Storage(path).readRootStreams();
}

struct Damage {
    std::string what;
    Bytes file;
};

std::vector<Damage> damagedCopies(const Bytes& file) {
    std::vector<Damage> copies;
    for (size_t i = 1; i < 40; ++i) {
        const size_t at = kSector + (file.size() - kSector) * i / 40;
        copies.push_back({"cut at " + std::to_string(at), Bytes(file.begin(), file.begin() + at)});
    }
    for (size_t sector = 0; (sector + 2) * kSector <= file.size(); ++sector) {
        Bytes wiped = file;
        std::fill_n(wiped.begin() + (sector + 1) * kSector, kSector, 0);
        copies.push_back({"sector " + std::to_string(sector) + " wiped", std::move(wiped)});
    }
    return copies;
}

TEST(CompoundSalvage, SoundFilesAreFoundWholeThroughTheDirectory) {
    // A small written document keeps every stream in the mini stream, whose
    // first sector begins as the summary stream does: it is still no big stream.
    const std::string written = testTempPath("salvage-written.sdc");
    sdc::fixtures::writeCompoundFile(written, sdc::fixtures::exampleDocument().streams());
    // A stream of no bytes takes no sector: it is whole as its entry gives it.
    const std::string emptyStyles = testTempPath("salvage-empty-styles.sdc");
    sdc::fixtures::StreamMap streams = sdc::fixtures::exampleDocument().streams();
    streams[sdc::fixtures::kStyleStream] = {};
    sdc::fixtures::writeCompoundFile(emptyStyles, streams);
    // Embedded objects' storages hold streams of the document's names, with
    // other content: the root's are the document's, wherever the directory
    // puts the others' entries (these come first).
    const std::string withObjects = testTempPath("salvage-objects.sdc");
    sdc::fixtures::StreamMap objects = sdc::fixtures::exampleDocument().streams();
    for (const char* storage : {"Object 1", "Object 2"}) {
        sdc::fixtures::Document chart;
        chart.info.title = {storage};
        for (auto& [name, bytes] : chart.streams())
            if (name != sdc::fixtures::kCalcStream) objects[std::string(storage) + "/" + name] = bytes;
    }
    sdc::fixtures::writeCompoundFile(withObjects, objects);
    std::vector<std::string> paths = {written, emptyStyles, withObjects};
    if (sample_files::Missing(kSampleNames).empty())
        for (const char* name : kSampleNames) paths.push_back(sample_files::Path(name));
    if (sample_files::Missing("chartform-calc31.sdc").empty()) paths.push_back(sample_files::Path("chartform-calc31.sdc"));
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const SalvagedFile salvaged = sdc::host::salvageCompoundFile(path);
        EXPECT_FALSE(salvaged.damaged());
        EXPECT_TRUE(salvaged.problems.empty());
        const auto whole = wholeStreams(path);
        for (const RecoveredStream& s : salvaged.streams) {
            EXPECT_EQ(s.origin, StreamOrigin::Directory) << s.name;
            EXPECT_EQ(s.bytes, whole.at(s.name)) << s.name;
        }
        EXPECT_EQ(salvaged.streams.size(), whole.count("VersionList") ? 4u : 3u);
    }
    std::remove(written.c_str());
    std::remove(emptyStyles.c_str());
    std::remove(withObjects.c_str());
}

// Over every damaged copy of every sample: each stream given back is the
// start of the true one (a rebuilt stand-in aside), and most of the
// document stream's bytes come back.
TEST(CompoundSalvage, DamagedCopiesGiveBackOnlyTheStartsOfTheTrueStreams) {
    SKIP_WITHOUT_SAMPLES(kSampleNames);
    uint64_t present = 0, recovered = 0;
    for (const char* name : kSampleNames) {
        const std::string path = sample_files::Path(name);
        const auto whole = wholeStreams(path);
        const Bytes& document = whole.at("StarCalcDocument");
        for (const Damage& damage : damagedCopies(readFile(path))) {
            SCOPED_TRACE(std::string(name) + ", " + damage.what);
            const SalvagedFile salvaged = sdc::host::salvageCompoundBytes(damage.file);
            EXPECT_TRUE(salvaged.damaged() || damage.file.size() == readFile(path).size());
            for (const RecoveredStream& s : salvaged.streams) {
                if (s.origin == StreamOrigin::Rebuilt) continue;
                // A mended document stream differs where damaged records were
                // emptied; the cells that come of it are checked end to end.
                if (!s.leftOut.empty()) {
                    EXPECT_LE(s.bytes.size(), whole.at(s.name).size());
                    continue;
                }
                const Bytes& truth = whole.at(s.name);
                // A stream whose first bytes do not give its length runs on to
                // the end of its last sector: what lies past its end is never read.
                if (s.expectedSize != 0) {
                    ASSERT_LE(s.bytes.size(), truth.size()) << s.name;
                    EXPECT_EQ(s.cut(), s.bytes.size() < truth.size()) << s.name;
                }
                // A stream's last sector may hold only zeros, so a wiped last
                // sector cannot be told from one: there zeros may differ.
                const size_t same = std::min(s.bytes.size(), truth.size());
                const size_t lastSector = s.bytes.size() - std::min(s.bytes.size(), (s.bytes.size() - 1) % kSector + 1);
                for (size_t i = 0; i < same; ++i)
                    if (s.bytes[i] != truth[i] && !(i >= lastSector && s.bytes[i] == 0)) {
                        ADD_FAILURE() << s.name << " differs at byte " << i;
                        break;
                    }
            }
            // What of the document stream is still in the file, by position.
            const RecoveredStream* got = salvaged.find("StarCalcDocument");
            recovered += got ? got->bytes.size() : 0;
            present += document.size();
        }
    }
    std::printf("document stream bytes recovered: %llu of %llu\n", (unsigned long long)recovered,
                (unsigned long long)present);
    EXPECT_GT(recovered * 2, present);
}

TEST(CompoundSalvage, LostStreamsAreRebuiltSoTheDocumentOpens) {
    SKIP_WITHOUT_SAMPLES("nimp-calc31.sdc");
    // Cut right after the document stream of the Calc 3.1 file (which lies in the
    // mini stream): the style stream is still there, the directory is not.
    const Bytes file = readFile(sample_files::Path("nimp-calc31.sdc"));
    const SalvagedFile early = sdc::host::salvageCompoundBytes(Bytes(file.begin(), file.begin() + 7 * kSector));
    ASSERT_NE(early.find("SfxStyleSheets"), nullptr);
    EXPECT_EQ(early.find("SfxStyleSheets")->origin, StreamOrigin::Rebuilt);
    EXPECT_EQ(early.find("SfxStyleSheets")->bytes, (Bytes{0x13, 0x42, 0, 0, 0, 0}));
    ASSERT_NE(early.find("SfxDocumentInfo"), nullptr);
    EXPECT_EQ(early.find("SfxDocumentInfo")->origin, StreamOrigin::MiniChain);
    EXPECT_EQ(early.find("VersionList"), nullptr);
}

TEST(CompoundSalvage, FilesWithoutAHeaderAreRefused) {
    for (const Bytes& file : {Bytes(), Bytes(100, 0), Bytes(2048, 'x')}) {
        EXPECT_THROW(sdc::host::salvageCompoundBytes(file), sdc::host::StorageError);
    }
    // A header of zeros was wiped: what follows is looked through, here in vain.
    const SalvagedFile nothing = sdc::host::salvageCompoundBytes(Bytes(2048, 0));
    EXPECT_TRUE(nothing.damaged());
    EXPECT_EQ(nothing.find("StarCalcDocument"), nullptr);
}

TEST(CompoundSalvage, AWipedHeaderIsRebuiltFromTheSectors) {
    SKIP_WITHOUT_SAMPLES(kSampleNames);
    for (const char* name : kSampleNames) {
        SCOPED_TRACE(name);
        const std::string path = sample_files::Path(name);
        Bytes file = readFile(path);
        std::fill_n(file.begin(), kSector, 0);
        const SalvagedFile salvaged = sdc::host::salvageCompoundBytes(file);
        const auto whole = wholeStreams(path);
        for (const char* stream : {"StarCalcDocument", "SfxStyleSheets", "SfxDocumentInfo"}) {
            const RecoveredStream* got = salvaged.find(stream);
            ASSERT_NE(got, nullptr) << stream;
            EXPECT_EQ(got->origin, StreamOrigin::Directory) << stream;
            EXPECT_EQ(got->bytes, whole.at(stream)) << stream;
        }
    }
}

// Where the sector table is lost, every sector is the head of a chain that
// runs on through the rest of the file, and chains share their sectors: the
// mini stream is still the chain that holds the most of the small streams,
// wherever it begins.
TEST(CompoundSalvage, TheMiniStreamIsFoundWhereTheSectorTableIsLost) {
    SKIP_WITHOUT_SAMPLES(kSampleNames);
    // Cut in half (the directory, at the end, is lost) with the first sector
    // of the sector table wiped: the mini stream of the Calc 4 file begins
    // at the second of the heads in order, the first running into it.
    for (const char* name : kSampleNames) {
        SCOPED_TRACE(name);
        const std::string path = sample_files::Path(name);
        Bytes file = readFile(path);
        file.resize(kSector + file.size() / 2);
        std::fill_n(file.begin() + kSector, kSector, 0);
        const SalvagedFile salvaged = sdc::host::salvageCompoundBytes(file);
        const RecoveredStream* info = salvaged.find("SfxDocumentInfo");
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->origin, StreamOrigin::MiniChain);
        const Bytes truth = wholeStreams(path).at("SfxDocumentInfo");
        ASSERT_LE(truth.size(), info->bytes.size());
        EXPECT_TRUE(std::equal(truth.begin(), truth.end(), info->bytes.begin()));
    }
}

// A small document, every stream of it in the mini stream, whose directory
// sector is wiped: the mini stream, which begins with the summary (written
// first, as names are sorted), is no big summary; every stream comes back
// whole from its chain in the mini stream.
TEST(CompoundSalvage, AWipedDirectoryOfSmallStreamsGivesThemAllBack) {
    namespace fx = sdc::fixtures;
    fx::Document doc;
    doc.info.title.text = "Small";
    doc.sheet("Data").number(0, 0, 1).text(1, 0, "one");
    const fx::StreamMap streams = doc.streams();
    Bytes file = fx::compoundFileBytes(streams);
    const fx::CompoundLayout layout = fx::compoundLayout(file);
    ASSERT_FALSE(layout.miniStream.empty());
    const Bytes first(file.begin() + (layout.miniStream[0] + 1) * kSector,
                      file.begin() + (layout.miniStream[0] + 1) * kSector + 17);
    ASSERT_EQ(std::string(first.begin() + 2, first.end()), "SfxDocumentInfo");
    fx::wipeSectors(file, layout, layout.directory);
    const SalvagedFile salvaged = sdc::host::salvageCompoundBytes(file);
    for (const char* name : {"StarCalcDocument", "SfxStyleSheets", "SfxDocumentInfo"}) {
        SCOPED_TRACE(name);
        const RecoveredStream* got = salvaged.find(name);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->origin, StreamOrigin::MiniChain);
        ASSERT_GE(got->bytes.size(), streams.at(name).size());
        EXPECT_TRUE(std::equal(streams.at(name).begin(), streams.at(name).end(), got->bytes.begin()));
    }
}

// The header's directory start damaged, leading to a sector of other data
// (the mini stream's first) or past the file: the directory, sound where it
// lies, is the chain that begins with the root entry, and gives every stream.
TEST(CompoundSalvage, ADirectoryTheHeaderLosesIsFoundByItsRootEntry) {
    namespace fx = sdc::fixtures;
    fx::Document doc;
    doc.sheet("Data").number(0, 0, 1).text(1, 0, "one");
    const fx::StreamMap streams = doc.streams();
    const Bytes sound = fx::compoundFileBytes(streams);
    const fx::CompoundLayout layout = fx::compoundLayout(sound);
    for (uint32_t start : {layout.miniStream[0], layout.sectorCount + 7}) {
        SCOPED_TRACE(start);
        Bytes file = sound;
        for (int i = 0; i < 4; ++i) file[fx::kHeaderDirectoryStart + i] = uint8_t(start >> (8 * i));
        const SalvagedFile salvaged = sdc::host::salvageCompoundBytes(file);
        for (const char* name : {"StarCalcDocument", "SfxStyleSheets", "SfxDocumentInfo", "VersionList"}) {
            const RecoveredStream* got = salvaged.find(name);
            ASSERT_NE(got, nullptr) << name;
            EXPECT_EQ(got->origin, StreamOrigin::Directory) << name;
            EXPECT_EQ(got->bytes, streams.at(name)) << name;
        }
        ASSERT_FALSE(salvaged.problems.empty());
        EXPECT_EQ(salvaged.problems[0], "the header's directory start is damaged: the directory is found from its sectors");
    }
}

// A damaged directory entry that leads into wiped sectors only (a hole at the
// end of the file): the document's entry, made big, or the root's, whose
// chain is the mini stream. Nothing of the stream lies there, so it is found
// from its first bytes, and every stream comes back whole.
TEST(CompoundSalvage, AnEntryThatLeadsIntoWipedSectorsOnlyIsPassedOver) {
    namespace fx = sdc::fixtures;
    fx::Document doc;
    doc.sheet("Data").number(0, 0, 1).text(1, 0, "one");
    const fx::StreamMap streams = doc.streams();
    Bytes sound = fx::compoundFileBytes(streams);
    const fx::CompoundLayout layout = fx::compoundLayout(sound);
    const uint32_t hole = layout.sectorCount; // the first of four wiped sectors appended
    sound.resize(sound.size() + 4 * kSector, 0);
    auto entryOf = [&](Bytes& file, const std::string& name) -> uint8_t* {
        for (uint32_t sector : layout.directory)
            for (size_t at = (sector + 1) * kSector; at < (sector + 2) * kSector; at += 128) {
                std::string found;
                for (size_t i = 0; i + 2 < file[at + 64]; i += 2) found += char(file[at + i]); // less the terminator
                if (found == name) return &file[at];
            }
        return nullptr;
    };
    auto put32 = [](uint8_t* at, uint32_t v) {
        for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
    };
    for (const char* damaged : {"StarCalcDocument", "Root Entry"}) {
        SCOPED_TRACE(damaged);
        Bytes file = sound;
        uint8_t* entry = entryOf(file, damaged);
        ASSERT_NE(entry, nullptr);
        put32(entry + 116, hole);
        put32(entry + 120, 0x40000);
        const SalvagedFile salvaged = sdc::host::salvageCompoundBytes(file);
        for (const char* name : {"StarCalcDocument", "SfxStyleSheets", "SfxDocumentInfo"}) {
            const RecoveredStream* got = salvaged.find(name);
            ASSERT_NE(got, nullptr) << name;
            ASSERT_GE(got->bytes.size(), streams.at(name).size()) << name;
            EXPECT_TRUE(std::equal(streams.at(name).begin(), streams.at(name).end(), got->bytes.begin())) << name;
        }
    }
}

// Other data before the document whose sectors begin with the document's
// and the styles' tags by chance, their lengths anything: with the sector
// table and the directory wiped, the document is still its own stream, and
// no head whose first record runs past its outer one is taken for a stream.
TEST(CompoundSalvage, HeadsThatBeginAsAStreamByChanceAreNotTakenForIt) {
    namespace fx = sdc::fixtures;
    fx::Document doc;
    fx::SheetBuilder& sheet = doc.sheet("Data");
    for (uint16_t row = 0; row < 1000; ++row) sheet.number(0, row, row);
    fx::StreamMap streams = doc.streams();
    Bytes other(64 * kSector);
    for (size_t i = 0; i < other.size(); ++i) other[i] = uint8_t((i * 13 + 5) | 1);
    auto put = [&](size_t sector, uint16_t tag, uint32_t outer, uint32_t inner) {
        uint8_t* at = other.data() + sector * kSector;
        at[0] = uint8_t(tag), at[1] = uint8_t(tag >> 8);
        for (int i = 0; i < 4; ++i) at[2 + i] = uint8_t(outer >> (8 * i)), at[8 + i] = uint8_t(inner >> (8 * i));
    };
    put(3, 0x422D, 0xF0000000u, 0xF1000000u); // the document's tag, its first record past its end
    put(9, 0x422D, 20000, 30000);             // one that fits the file, but not its first record
    put(17, 0x4213, 0x7000u, 0x8000u);        // the styles' tag
    streams["Alpha"] = other;                  // written before the document
    Bytes file = fx::compoundFileBytes(streams);
    const fx::CompoundLayout layout = fx::compoundLayout(file);
    const auto first = std::search(file.begin() + kSector, file.end(), other.begin() + 16, other.begin() + 32);
    const auto document = std::search(file.begin() + kSector, file.end(), streams.at("StarCalcDocument").begin(),
                                      streams.at("StarCalcDocument").begin() + 64);
    ASSERT_LT(first, document);
    fx::wipeSectors(file, layout, layout.fat);
    fx::wipeSectors(file, layout, layout.directory);
    const SalvagedFile salvaged = sdc::host::salvageCompoundBytes(file);
    const RecoveredStream* got = salvaged.find("StarCalcDocument");
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->origin, StreamOrigin::SectorChain);
    EXPECT_EQ(got->bytes, streams.at("StarCalcDocument"));
    ASSERT_NE(salvaged.find("SfxStyleSheets"), nullptr);
    EXPECT_NE(salvaged.find("SfxStyleSheets")->origin, StreamOrigin::SectorChain);
}

// A document beside other data, with its sector table, the table's list and
// its directory wiped and the small streams' table said to run through half
// of the other data: each of the many heads' chains runs through the rest of
// the file. The document stream still comes back whole.
TEST(CompoundSalvage, LostTablesBesideOtherDataStillGiveTheDocument) {
    namespace fx = sdc::fixtures;
    fx::Document doc;
    fx::SheetBuilder& sheet = doc.sheet("Data");
    for (uint16_t row = 0; row < 1000; ++row) sheet.number(0, row, row);
    fx::StreamMap streams = doc.streams();
    Bytes other(300 * kSector);
    for (size_t i = 0; i < other.size(); ++i) other[i] = uint8_t((i * 7 + 1) | 1);
    streams["Thumbnails"] = other;
    Bytes file = fx::compoundFileBytes(streams);
    const fx::CompoundLayout layout = fx::compoundLayout(file);
    ASSERT_GT(layout.fatList.size() + layout.fat.size(), 0u);
    fx::wipeSectors(file, layout, layout.fat);
    fx::wipeSectors(file, layout, layout.directory);
    const auto first = std::search(file.begin() + kSector, file.end(), other.begin(), other.begin() + 16);
    const uint32_t start = uint32_t((first - file.begin()) / kSector - 1), half = 150;
    for (int i = 0; i < 4; ++i) {
        file[fx::kHeaderMiniFatStart + i] = uint8_t(start >> (8 * i));
        file[fx::kHeaderMiniFatSectorCount + i] = uint8_t(half >> (8 * i));
    }
    const SalvagedFile salvaged = sdc::host::salvageCompoundBytes(file);
    const RecoveredStream* got = salvaged.find("StarCalcDocument");
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->origin, StreamOrigin::SectorChain);
    EXPECT_EQ(got->bytes, streams.at("StarCalcDocument"));
    EXPECT_TRUE(got->whole());
}

} // namespace
