/*
 * Checks whether a document's streams can be trusted and reads small facts about it. The checks
 * work on an open storage: its child names, the runs of its sector chains and the first bytes of
 * its streams. The character set code is read through the document's handle instead, by opening a
 * child stream. Problems come back as text or a list of names, empty when nothing was found.
 */
#include "host/driver/document_probe.h"

#include "host/compound/ole2_storage.h"
#include "host/driver/file_kind.h"

#include "calc/file_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tuple>

namespace sdc::host {

namespace {

// Reads up to count bytes, fewer at the end of the stream.
size_t readSome(StreamHandle stream, unsigned char* out, size_t count) {
    size_t total = 0;
    // A read may give less than was asked for, so it is repeated until count is reached or a read
    // fails or gives nothing.
    while (total < count) {
        uint32_t got = 0;
        if (stream->read(stream, out + total, static_cast<uint32_t>(count - total), &got) != 0 || got == 0) break;
        total += got;
    }
    return total;
}

using ChildStream = std::unique_ptr<StreamHandleRecord, int32_t (*)(StreamHandle)>;

// A child stream of the document by name, closed when it goes; null when it
// cannot be opened.
ChildStream openChildStream(StreamHandle document, const char* name) {
    ChildStream none(nullptr, nullptr);
    if (!document || !document->openChild) return none;
    ChildStreamSpec spec{};
    spec.parent = document;
    // spec starts zeroed and its last byte is left alone, so the name stays terminated; a longer
    // one is cut.
    std::strncpy(spec.name, name, sizeof spec.name - 1);
    StreamHandle child = nullptr;
    if (document->openChild(&child, kOpenChildRequest, &spec, kOpenChildFlag) != 0 || !child) return none;
    return ChildStream(child, child->close);
}

} // namespace

const std::vector<std::string>& requiredStreams() {
    // Built on the first call and kept, so the reference stays valid for callers.
    static const std::vector<std::string> names = {calc::kStreamDocument, calc::kStreamStyles, calc::kStreamProperties};
    return names;
}

std::vector<std::string> missingRequiredStreams(const Ole2Storage& storage) {
    const std::vector<std::string> present = storage.rootChildNames();
    std::vector<std::string> missing;
    for (const std::string& name : requiredStreams())
        if (std::find(present.begin(), present.end(), name) == present.end()) missing.push_back(name);
    return missing;
}

std::string untrustedStreams(const Ole2Storage& storage) {
    const CompoundFile& file = storage.file();
    const std::string damaged = "damaged OLE2 compound file: its ";
    std::vector<std::string> names = requiredStreams();
    // Not a required stream, but checked like the others where it is present.
    names.push_back(calc::kStreamVersions);
    struct Piece {
        bool inMiniStream;
        uint64_t start, end;
        // Points into names, which must not change once pieces are collected. Equal pointers mean
        // the same stream.
        const std::string* name;
        bool operator<(const Piece& o) const {
            return std::tie(inMiniStream, start) < std::tie(o.inMiniStream, o.start);
        }
    };
    std::vector<Piece> pieces;
    for (const std::string& name : names) {
        const std::optional<CompoundFile::StreamInfo> stream = file.findRootStream(name);
        // An absent stream is no damage here; missingRequiredStreams() reports those.
        if (!stream) continue;
        // Checked before the runs are compared, so each stream that adds pieces has its full
        // listed length.
        if (stream->size < stream->listedSize)
            return damaged + name + " stream's sector chain breaks off after " + std::to_string(stream->size) +
                   " of its " + std::to_string(stream->listedSize) + " bytes";
        for (const CompoundFile::StreamInfo::Run& run : stream->runs)
            pieces.push_back({stream->inMiniStream, run.fileOffset, run.fileOffset + run.length, &name});
    }
    // A chain that runs into another stream's sectors reads that stream's bytes.
    std::sort(pieces.begin(), pieces.end());
    // Sorted by start, any overlap shows between some two neighbours: 0 to 1024 and 512 to 1536
    // collide, as 512 < 1024, while 0 to 1024 and 1024 to 2048 only touch. Runs in the mini stream
    // are never compared with those outside it.
    for (size_t i = 1; i < pieces.size(); ++i) {
        const Piece &a = pieces[i - 1], &b = pieces[i];
        if (a.inMiniStream == b.inMiniStream && b.start < a.end)
            return damaged + *a.name +
                   (a.name == b.name ? " stream's sector chain passes a sector twice"
                                     : " and " + *b.name + " streams share sectors");
    }
    // The document stream begins with its one record: a stream that does not
    // holds other data. (One that ends inside it is read up to the cut, and
    // where the cells stop is said then.)
    if (const auto document = file.findRootStream(calc::kStreamDocument)) {
        unsigned char head[2];
        const std::string words = damaged + calc::kStreamDocument + " stream ";
        if (document->size == 0) return words + "is empty";
        if (file.read(*document, 0, head, sizeof head) != sizeof head ||
            (head[0] | head[1] << 8) != calc::kTagDocumentBody)
            return words + "does not begin with the document's record, so it was read from other sectors";
    }
    // The summary begins with its title, a counted text.
    if (const auto info = file.findRootStream(calc::kStreamProperties); info && info->size != 0) {
        constexpr size_t kTitle = sizeof calc::kInfoTitle - 1;
        unsigned char head[2 + kTitle];
        // The title's length comes first, low byte before high, so the second byte must be 0. An
        // absent or empty summary is not judged at all.
        if (file.read(*info, 0, head, sizeof head) != sizeof head || head[0] != kTitle || head[1] != 0 ||
            std::memcmp(head + 2, calc::kInfoTitle, kTitle) != 0)
            return damaged + calc::kStreamProperties + " stream does not begin with its title, so it was read from " +
                   "other sectors";
    }
    return {};
}

// Gives no value when the stream cannot be opened, the seek fails or either number is cut short.
std::optional<uint16_t> recordedCharacterSetCode(StreamHandle document) {
    const ChildStream stream = openChildStream(document, calc::kStreamProperties);
    if (!stream) return std::nullopt;
    StreamHandle child = stream.get();

    unsigned char head[2];
    if (readSome(child, head, 2) != 2) return std::nullopt;
    const uint32_t titleLength = head[0] | head[1] << 8;
    // The code's place depends on the length of the title before it, so that length is read first.
    const uint32_t codeAt = uint32_t(calc::InfoCharacterSetAt(titleLength));
    if (child->seek(child, kSeekFromStart, static_cast<int32_t>(codeAt)) != 0) return std::nullopt;
    unsigned char code[2];
    if (readSome(child, code, 2) != 2) return std::nullopt;
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    return static_cast<uint16_t>(code[0] | code[1] << 8);
}

// Opens the file anew, without a memory budget. The text is empty both when no kind is recognised
// and when the storage cannot be read, so a caller cannot tell these apart.
std::string describeOtherStorage(const std::string& path) {
    try {
        const std::string kind = compoundFileKind(Ole2Storage(path).rootChildNames());
        return kind.empty() ? std::string() : kind + ", not a StarOffice Calc document";
    } catch (const StorageError&) {
        return {};
    }
}

} // namespace sdc::host
