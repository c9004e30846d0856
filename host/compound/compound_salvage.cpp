#include "host/compound/compound_salvage.h"

#include "calc/file_format.h"
#include "calc/record_chain.h"

#include "host/compound/compound_format.h"
#include "host/compound/document_stream_repair.h"
#include "host/compound/mini_stream_search.h"
#include "host/compound/salvage_sectors.h"
#include "host/compound/style_stream_repair.h"
#include "interface/filter_abi.h"
#include "host/streams/storage_error.h"
#include "host/values/plural.h"

#include <algorithm>
#include <map>
#include <cstring>
#include <optional>
#include <span>

namespace sdc::host {

using namespace cfb;
using namespace salvage;

namespace {

// ---- the streams looked for, and how each begins -------------------------------------

// The record that holds a whole StarCalcDocument, and one that holds a whole
// SfxStyleSheets; the title SfxDocumentInfo begins with.
using calc::kTagDocumentBody;
using calc::kTagStyleBody;
using calc::kRecordHeaderSize;
using calc::kInfoTitle;

// The record header at at of a stream's first bytes; none when they end before it.
std::optional<calc::ChainRecord> headerIn(Bytes head, uint64_t at) {
    const calc::ByteRecords<std::vector<ByteRange>> records{head.data(), head.size(), nullptr};
    calc::ChainRecord r;
    if (!records.Header(at, &r)) return std::nullopt;
    return r;
}

bool beginsWithRecord(Bytes head, uint16_t tag) {
    const auto outer = headerIn(head, 0);
    return outer && outer->tag == tag;
}
// A record stream is its one outer record.
uint64_t recordStreamLength(Bytes head) {
    const auto outer = headerIn(head, 0);
    return outer ? outer->End() : 0;
}

bool beginsAsDocument(Bytes head) {
    return beginsWithRecord(head, kTagDocumentBody);
}
bool beginsAsStyles(Bytes head) {
    return beginsWithRecord(head, kTagStyleBody);
}
bool beginsAsDocumentInfo(Bytes head) {
    constexpr size_t n = sizeof kInfoTitle - 1;
    return head.size() >= 2 + n && u16(head.data()) == n && std::memcmp(head.data() + 2, kInfoTitle, n) == 0;
}
uint64_t lengthUnknown(Bytes) {
    return 0;
}

// How much a head that begins as a record stream looks like one: 0 when the
// first record inside does not end inside the outer one, as in no stream, if
// cut short, whose first sector is whole; else 1, or 2 when the outer one fits
// in the room of the level it lies in too (a copy cut short may keep the
// length of the whole). Two bytes of a tag are found by chance in large
// files of other data, their lengths then anything at all.
unsigned recordStreamLikeness(Bytes head, uint64_t room) {
    const auto outer = headerIn(head, 0);
    if (!outer) return 0;
    const auto inner = headerIn(head, outer->contentStart);
    const bool innerEnds =
        outer->length == 0 || (outer->length >= kRecordHeaderSize && inner && inner->End() <= outer->End());
    return innerEnds ? 1 + (outer->End() <= room ? 1 : 0) : 0;
}
constexpr unsigned kMostLikeness = 2;

// An empty style stream: its outer record with nothing inside, so no style list.
std::vector<uint8_t> emptyStyles() {
    return {uint8_t(kTagStyleBody & 0xFF), uint8_t(kTagStyleBody >> 8), 0, 0, 0, 0};
}
// An empty summary: the title, two bytes, the protection flag 0 and four
// bytes; the properties that would follow end with the stream, so none is
// reported.
std::vector<uint8_t> emptyDocumentInfo() {
    constexpr size_t n = sizeof kInfoTitle - 1;
    std::vector<uint8_t> bytes(calc::InfoHeadEnd(n), 0);
    bytes[0] = uint8_t(n);
    std::memcpy(&bytes[2], kInfoTitle, n);
    return bytes;
}

struct StreamKind {
    const char* name;
    bool (*begins)(Bytes head);          // null: known only through the directory
    uint64_t (*length)(Bytes head);      // from its first bytes; 0 when they do not say
    unsigned (*likeness)(Bytes head, uint64_t room); // of heads that begin so, the likelier (0: none); null: all alike
    std::vector<uint8_t> (*standIn)();   // null: not rebuilt when lost
    // Mends wiped stretches record by record; null: the stream ends before them.
    StreamRepair (*repair)(std::vector<uint8_t>& bytes, const std::vector<ByteRange>& holes);
};

// In the order the filter opens them.
constexpr StreamKind kKinds[] = {
    {calc::kStreamDocument, beginsAsDocument, recordStreamLength, recordStreamLikeness, nullptr, repairDocumentStream},
    {calc::kStreamStyles, beginsAsStyles, recordStreamLength, recordStreamLikeness, emptyStyles, repairStyleStream},
    {calc::kStreamProperties, beginsAsDocumentInfo, lengthUnknown, nullptr, emptyDocumentInfo, nullptr},
    {calc::kStreamVersions, nullptr, lengthUnknown, nullptr, nullptr, nullptr},
};

RecoveredStream streamOf(const char* name, StreamOrigin origin, std::vector<uint8_t> bytes) {
    RecoveredStream stream;
    stream.name = name;
    stream.origin = origin;
    stream.bytes = std::move(bytes);
    return stream;
}

// A chain taken whole whose every sector is wiped.
bool allWiped(const Chain& chain) {
    return !chain.damaged.empty() && std::all_of(chain.damaged.begin(), chain.damaged.end(), [](bool d) { return d; });
}

bool allZero(Bytes bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// A sector of a sector table is sound when its entries could be one: each
// a mark or a sector the table covers, and no two leading to one sector.
bool plausibleTable(const uint32_t* entries, size_t n, uint64_t covered) {
    std::vector<uint32_t> targets;
    for (size_t i = 0; i < n; ++i) {
        if (entries[i] >= kFirstMark) continue;
        if (entries[i] >= covered) return false;
        targets.push_back(entries[i]);
    }
    std::sort(targets.begin(), targets.end());
    return std::adjacent_find(targets.begin(), targets.end()) == targets.end();
}

// ---- the salvage ----------------------------------------------------------------------

struct DirectoryEntry {
    std::string name;
    uint8_t type;
    uint32_t start;
    uint64_t size;
    uint32_t id;                  // its place in the directory
    uint32_t left, right, child;  // its links, as the entry gives them
};

class Salvage {
public:
    explicit Salvage(const FileBytes& file)
        : file_(file), held_(file.memory() ? BudgetHold(*file.memory()) : BudgetHold()) {}
    SalvagedFile run();

private:
    void readHeader();
    void scanSectors(bool headerWiped);
    void rebuildHeader();
    uint32_t findDirectory() const;
    void loadFat();
    void loadDirectory();
    void loadMiniLevel();
    void makeMiniLevel(Level& mini, Bytes data, const std::vector<bool>& damaged) const;
    std::optional<RecoveredStream> fromDirectory(const StreamKind& kind, bool small);
    std::vector<bool> rootLevel() const;
    std::optional<RecoveredStream> fromContent(const StreamKind& kind, bool small);
    RecoveredStream recovered(const StreamKind& kind, StreamOrigin origin, const Level& level, Chain chain,
                              uint64_t expectedSize) const;
    // Where a stream of this size lives; null for a small one when the mini stream is lost.
    Level* levelFor(uint64_t size) { return size >= miniCutoff_ ? &file_level_ : mini_.count ? &mini_ : nullptr; }
    // Whether sector id of the level begins as the nth kind of stream.
    bool beginsAs(const Level& level, size_t kind, uint32_t id) const {
        return level.marks.empty() ? kKinds[kind].begins(level.bytes(id)) : (level.marks[id] & (1u << kind)) != 0;
    }

    const FileBytes& file_;
    BudgetHold held_; // the directory's entries, the mini stream, the root's sectors
    uint8_t header_[kHeaderSize] = {};
    bool headerRebuilt_ = false; // the header was wiped: where the directory and the mini table lie is unknown
    uint32_t sectorSize_ = 512;
    uint32_t miniCutoff_ = kMiniStreamCutoff;
    Level file_level_, mini_;
    std::vector<uint8_t> miniData_;
    BudgetHold miniHeld_;
    SectorTable miniTable_;
    std::vector<DirectoryEntry> entries_;
    // The sectors of the mini stream where the root entry names it: the
    // small streams inside begin like big ones, and are no big stream.
    std::vector<bool> rootSectors_;
    bool directoryRead_ = false;
    std::vector<std::string> problems_;
};

void Salvage::readHeader() {
    if (file_.size() >= kHeaderSize) file_.read(0, header_, kHeaderSize);
    const bool wiped = file_.size() >= 2 * kHeaderSize && allZero(Bytes(header_));
    if (!wiped && (file_.size() < kHeaderSize || std::memcmp(header_, kSignature, sizeof kSignature) != 0))
        throw StorageError(StorageError::Kind::NotStructuredStorage,
                           "not an OLE2 compound file: no compound-file header to salvage from");
    if (wiped) {
        problems_.push_back("the header is wiped: 512-byte sectors assumed, the sector table and the directory "
                            "found from their sectors");
        header_[kSectorShift] = 9;
        header_[kMiniCutoff + 1] = kMiniStreamCutoff >> 8;
    }
    const uint16_t shift = u16(header_ + kSectorShift);
    if (shift == 9 || shift == 12) {
        sectorSize_ = 1u << shift;
    } else {
        problems_.push_back("the header's sector size is damaged; 512-byte sectors assumed");
    }
    miniCutoff_ = u32(header_ + kMiniCutoff);
    if (miniCutoff_ != kMiniStreamCutoff) {
        problems_.push_back("the header's small-stream limit is damaged; 4096 assumed");
        miniCutoff_ = kMiniStreamCutoff;
    }
    if (file_.size() > sectorSize_) file_level_.setFile(file_, sectorSize_, file_.size() - sectorSize_, sectorSize_);
    else file_level_.setData({}, sectorSize_, file_.memory());
    file_level_.lastMayBeZeros = true;
    scanSectors(wiped);
    if (wiped) rebuildHeader();
}

// Every sector of the file once, in order: whether it is wiped, and what
// the searches below would read it for (SectorMark). A sector of zeros is
// wiped: no stream holds one, short of its end. So is the part of one that a
// cut leaves, where it holds nothing but zeros.
void Salvage::scanSectors(bool headerWiped) {
    Level& level = file_level_;
    const uint32_t perSector = sectorSize_ / 4;
    const uint64_t covered = (uint64_t(level.count) / perSector + 1) * perSector;
    std::vector<uint32_t> entries(perSector);
    auto look = [&](uint32_t id, Bytes sector) {
        if (allZero(sector)) {
            level.damaged[id] = true;
            return;
        }
        uint8_t marks = 0;
        for (size_t k = 0; k < std::size(kKinds); ++k) {
            if (!kKinds[k].begins) continue;
            if (kKinds[k].begins(sector)) marks |= uint8_t(1u << k);
            for (size_t at = 0; at < sector.size() && !(marks & kMarkSmallSectorBegins); at += kMiniSectorSize)
                if (kKinds[k].begins(sector.subspan(at, std::min<size_t>(kMiniSectorSize, sector.size() - at))))
                    marks |= kMarkSmallSectorBegins;
        }
        if (headerWiped && sector.size() == sectorSize_) {
            for (uint32_t i = 0; i < perSector; ++i) entries[i] = u32(sector.data() + 4 * i);
            if (entries[id % perSector] == kFatMark && plausibleTable(entries.data(), perSector, covered))
                marks |= kMarkSectorTable;
        }
        if (sector.size() == sectorSize_ && sector[kEntryType] == kRoot && entryName(sector.data()) == "Root Entry")
            marks |= kMarkRootEntry;
        level.marks[id] = marks;
    };
    FileBytes::Scan scan;
    scan.bytes = [&](uint64_t first, Bytes piece) {
        const uint64_t id0 = (first - sectorSize_) / sectorSize_;
        for (size_t at = 0; at < piece.size() && id0 + at / sectorSize_ < level.count; at += sectorSize_)
            look(uint32_t(id0 + at / sectorSize_), piece.subspan(at, std::min<size_t>(sectorSize_, piece.size() - at)));
    };
    scan.zeros = [&](uint64_t first, uint64_t n) {
        const uint64_t id0 = (first - sectorSize_) / sectorSize_;
        for (uint64_t id = id0; id < std::min<uint64_t>(level.count, id0 + (n + sectorSize_ - 1) / sectorSize_); ++id)
            level.damaged[id] = true;
    };
    if (level.count) file_.scan(sectorSize_, sectorSize_, scan);
}

// For a wiped header: the sectors of the sector table are those that read as
// one and mark their own entry as such; the directory is the sector whose
// first entry is the root; the small streams' table is not looked for, and
// their sectors are taken in order.
void Salvage::rebuildHeader() {
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) header_[at + i] = uint8_t(v >> (8 * i));
    };
    const Level& level = file_level_;
    const uint32_t perSector = sectorSize_ / 4;
    std::vector<uint32_t> fat(level.count / perSector + 1, kFree);
    for (uint32_t id = 0; id < level.count; ++id)
        if (!level.damaged[id] && (level.marks[id] & kMarkSectorTable)) fat[id / perSector] = id;
    const uint32_t listed = uint32_t(std::min<size_t>(fat.size(), kHeaderFatEntries));
    put32(kFatSectorCount, listed);
    for (uint32_t k = 0; k < listed; ++k) put32(kFatList + 4 * k, fat[k]);
    put32(kFatListNext, kEndOfChain);
    put32(kDirectoryStart, kEndOfChain); // found once the sector table is known
    put32(kMiniFatStart, kEndOfChain);
    headerRebuilt_ = true;
}

// The directory of a file whose header is wiped, or leads elsewhere: the
// first sector in use at the head of a chain whose first entry is the root (a
// free sector may hold an old one).
uint32_t Salvage::findDirectory() const {
    const Level& level = file_level_;
    for (uint32_t id = 0; id < level.count; ++id) {
        if (!(level.marks[id] & kMarkRootEntry) || !level.isHead(id) || (level.known[id] && level.next[id] == kFree))
            continue;
        return id;
    }
    return kEndOfChain;
}

void Salvage::loadFat() {
    Level& level = file_level_;
    const uint32_t perSector = sectorSize_ / 4;
    // A cut file keeps the count of the whole file's table; only a count no
    // table could have is damaged.
    uint32_t fatSectors = u32(header_ + kFatSectorCount);
    const uint32_t mostPossible = kFirstMark / perSector;
    if (fatSectors > mostPossible) {
        problems_.push_back("the header's count of sector table sectors is damaged");
        fatSectors = mostPossible;
    }
    // Where each sector of the table lies: the header's list, then the
    // list's own sectors, as far as they can be read; no more of them than
    // the file has sectors, each read once at most.
    const uint32_t considered = std::min(fatSectors, std::max<uint32_t>(level.count, 1));
    BudgetHold listHeld = level.memory() ? BudgetHold(*level.memory()) : BudgetHold();
    listHeld.add(uint64_t(considered) * sizeof(uint32_t) + level.count / 8 + 1);
    std::vector<uint32_t> ids;
    ids.reserve(considered);
    for (uint32_t i = 0; i < kHeaderFatEntries && ids.size() < considered; ++i) ids.push_back(u32(header_ + kFatList + 4 * i));
    std::vector<bool> seen(level.count);
    for (uint32_t at = u32(header_ + kFatListNext); ids.size() < considered;) {
        if (at >= level.count || seen[at] || level.damaged[at] || level.sizeOf(at) < sectorSize_) break;
        seen[at] = true;
        level.claimed[at] = level.table[at] = true;
        const uint8_t* list = level.bytes(at).data();
        for (uint32_t i = 0; i + 1 < perSector && ids.size() < considered; ++i) ids.push_back(u32(list + 4 * i));
        at = u32(list + 4 * (perSector - 1));
    }
    uint32_t lost = considered - uint32_t(ids.size());
    std::vector<uint32_t> entries(perSector);
    for (uint32_t k = 0; k < ids.size(); ++k) {
        const uint32_t id = ids[k];
        const bool readable = id < level.count && !level.damaged[id] && level.sizeOf(id) == sectorSize_;
        if (readable) {
            const uint8_t* sector = level.bytes(id).data();
            for (uint32_t i = 0; i < perSector; ++i) entries[i] = u32(sector + 4 * i);
            if (plausibleTable(entries.data(), perSector, uint64_t(fatSectors) * perSector)) {
                for (uint32_t i = 0; i < perSector && uint64_t(k) * perSector + i < level.count; ++i) {
                    level.next[k * perSector + i] = entries[i];
                    level.known[k * perSector + i] = true;
                }
                level.claimed[id] = level.table[id] = true;
                continue;
            }
        }
        ++lost;
        if (id < level.count) level.damaged[id] = level.table[id] = level.claimed[id] = true;
    }
    if (lost)
        problems_.push_back(plural(lost, "sector", "sectors") + " of the sector table " + (lost == 1 ? "is" : "are") +
                            " lost: the sectors they cover are taken in order");
    for (uint32_t id = 0; id < level.count; ++id)
        if (level.known[id] && (level.next[id] == kFatMark || level.next[id] == kFatListMark))
            level.claimed[id] = level.table[id] = true;
    level.notePointers();
}

void Salvage::loadDirectory() {
    Level& level = file_level_;
    std::vector<bool> seen(level.count);
    uint32_t start = headerRebuilt_ ? findDirectory() : u32(header_ + kDirectoryStart);
    // A directory begins with the root entry: a start past the file, or at a
    // sector of other data, is damaged (a wiped one may be the directory's own).
    const bool startsAtOther =
        start >= level.count || (!level.damaged[start] && !level.marks.empty() && !(level.marks[start] & kMarkRootEntry));
    if (!headerRebuilt_ && startsAtOther && !level.marks.empty()) {
        if (const uint32_t found = findDirectory(); found != kEndOfChain) {
            problems_.push_back("the header's directory start is damaged: the directory is found from its sectors");
            start = found;
        }
    }
    uint32_t slot = 0;
    for (uint32_t id = start; id < level.count && !seen[id] && !level.claimed[id];
         id = level.after(id)) {
        seen[id] = true;
        const Bytes sector = level.bytes(id);
        if (sector.size() < sectorSize_) break;
        bool any = false;
        const uint32_t firstSlot = slot;
        slot += uint32_t(sector.size() / kEntrySize);
        for (size_t at = 0; !level.damaged[id] && at + kEntrySize <= sector.size(); at += kEntrySize) {
            const uint8_t* e = sector.data() + at;
            const uint8_t type = e[kEntryType];
            const uint16_t nameLength = u16(e + kEntryNameLength);
            if ((type != kStorage && type != kStream && type != kRoot) || nameLength < 2 || nameLength > 64 ||
                nameLength % 2 != 0)
                continue;
            any = true;
            held_.add(sizeof(DirectoryEntry) + kEntryNameLength);
            entries_.push_back({entryName(e), type, u32(e + kEntryStart), entryStreamSize(e, sectorSize_),
                                firstSlot + uint32_t(at / kEntrySize), u32(e + kEntryLeft), u32(e + kEntryRight),
                                u32(e + kEntryChild)});
        }
        // A sector holding no entry after a lost table entry is another stream's.
        if (!any && !level.known[id]) break;
        level.claimed[id] = true;
        directoryRead_ = directoryRead_ || any;
    }
    if (!directoryRead_)
        problems_.push_back("the directory is lost: the streams are found from their sectors");
    else if (entries_.empty() || entries_[0].type != kRoot)
        problems_.push_back("the directory is damaged: its root entry is lost");
}

// The small streams' level over a mini stream: its sectors chained by the
// mini FAT; a sector lies damaged where its sector of the file does.
void Salvage::makeMiniLevel(Level& mini, Bytes data, const std::vector<bool>& damaged) const {
    mini.setData(data, kMiniSectorSize, file_.memory());
    for (uint32_t i = 0; i < mini.count; ++i) {
        if (i < miniTable_.next.size()) {
            mini.next[i] = miniTable_.next[i];
            mini.known[i] = miniTable_.known[i];
        }
        const size_t sector = size_t(i) * kMiniSectorSize / sectorSize_;
        mini.damaged[i] = sector >= damaged.size() || damaged[sector];
    }
    mini.notePointers();
}

void Salvage::loadMiniLevel() {
    const uint32_t fatStart = u32(header_ + kMiniFatStart);
    if (fatStart >= kFirstMark && !headerRebuilt_) return; // no small streams
    const uint32_t perSector = sectorSize_ / 4;
    const uint64_t fatBytes = uint64_t(std::min(u32(header_ + kMiniFatSectorCount), file_level_.count)) * sectorSize_;
    const std::vector<uint32_t> table = chainIds(file_level_, fatStart, fatBytes, false);
    for (uint32_t id : table) file_level_.claimed[id] = true;

    // The table first, to know how many small sectors are in use; read
    // sector by sector into its entries (the file's end may cut the last).
    size_t wholeSectors = 0;
    while (wholeSectors < table.size() && file_level_.sizeOf(table[wholeSectors]) == sectorSize_) ++wholeSectors;
    held_.add(uint64_t(wholeSectors) * (sectorSize_ + perSector / 8 + 1));
    miniTable_.next.assign(wholeSectors * perSector, kFree);
    miniTable_.known.assign(wholeSectors * perSector, false);
    bool tableLost = wholeSectors == 0;
    std::vector<uint32_t> entries(perSector);
    for (size_t k = 0; k < wholeSectors; ++k) {
        const uint8_t* sector = file_level_.bytes(table[k]).data();
        for (uint32_t i = 0; i < perSector; ++i) entries[i] = u32(sector + 4 * i);
        if (file_level_.damaged[table[k]] || !plausibleTable(entries.data(), perSector, miniTable_.next.size())) {
            tableLost = true;
            continue;
        }
        std::copy(entries.begin(), entries.end(), miniTable_.next.begin() + k * perSector);
        std::fill(miniTable_.known.begin() + k * perSector, miniTable_.known.begin() + (k + 1) * perSector, true);
    }
    if (tableLost) problems_.push_back("the small streams' sector table is damaged: their sectors are taken in order");
    uint64_t used = 0;
    for (size_t i = 0; i < miniTable_.next.size(); ++i)
        if (!miniTable_.known[i] || miniTable_.next[i] != kFree) used = i + 1;

    // The mini stream: the root entry's stream, or the chain that looks like it.
    Chain container;
    const DirectoryEntry* root = !entries_.empty() && entries_[0].type == kRoot ? &entries_[0] : nullptr;
    if (root) container = follow(file_level_, root->start, root->size, false);
    if (allWiped(container)) container = Chain();
    if (container.ids.empty()) {
        // Without the root entry: the chain in whose small sectors the most of the streams begin.
        std::vector<BeginsAs> begins;
        for (const StreamKind& kind : kKinds)
            if (kind.begins) begins.push_back(kind.begins);
        if (std::optional<Chain> found = findMiniContainer(file_level_, miniTable_, used * kMiniSectorSize, begins))
            container = std::move(*found);
        problems_.push_back(container.ids.empty() ? "the mini stream, which holds the small streams, is lost"
                                                  : "the mini stream, which holds the small streams, is found from its sectors");
    }
    claim(file_level_, container);
    // Its last sector may well hold nothing but zeros.
    if (root && !container.damaged.empty() && container.bytes.size() == root->size) container.damaged.back() = false;
    miniData_ = std::move(container.bytes);
    miniHeld_ = std::move(container.memory);
    makeMiniLevel(mini_, miniData_, container.damaged);
}

// The entries directly under the root, as far as its tree reads: a stream
// of a document's name may also stand in an embedded object's storage.
std::vector<bool> Salvage::rootLevel() const {
    std::vector<bool> under(entries_.size());
    if (entries_.empty() || entries_[0].type != kRoot) return under;
    std::map<uint32_t, size_t> byId;
    for (size_t k = 0; k < entries_.size(); ++k) byId.emplace(entries_[k].id, k);
    std::vector<uint32_t> next = {entries_[0].child};
    while (!next.empty()) {
        const auto found = byId.find(next.back());
        next.pop_back();
        if (found == byId.end() || under[found->second]) continue;
        under[found->second] = true;
        next.push_back(entries_[found->second].left);
        next.push_back(entries_[found->second].right);
    }
    return under;
}

std::optional<RecoveredStream> Salvage::fromDirectory(const StreamKind& kind, bool small) {
    const std::vector<bool> under = rootLevel();
    auto named = [&](const DirectoryEntry& e) { return e.type == kStream && e.name == kind.name; };
    auto entry = std::find_if(entries_.begin(), entries_.end(),
                              [&](const DirectoryEntry& e) { return named(e) && under[&e - entries_.data()]; });
    if (entry == entries_.end()) entry = std::find_if(entries_.begin(), entries_.end(), named);
    if (entry == entries_.end() || (entry->size < miniCutoff_) != small) return std::nullopt;
    // A stream of no bytes takes no sector: it is whole as the directory gives it.
    if (entry->size == 0) return streamOf(kind.name, StreamOrigin::Directory, {});
    Level* level = levelFor(entry->size);
    if (!level || entry->start >= level->count || level->claimed[entry->start]) return std::nullopt;
    Chain chain = follow(*level, entry->start, entry->size, !kind.repair);
    // A chain of nothing but wiped sectors holds nothing of the stream (a
    // damaged entry may lead into a hole of the file): it is looked for by
    // its first bytes instead.
    if (kind.begins && allWiped(chain)) {
        problems_.push_back(std::string("the directory's entry for ") + kind.name + " leads to wiped sectors only");
        return std::nullopt;
    }
    // A stream that is mended may begin with a wiped sector: its repair
    // rebuilds the first header.
    const bool headWiped = kind.repair && !chain.damaged.empty() && chain.damaged[0];
    if (kind.begins && !kind.begins(chain.bytes) && !headWiped) {
        problems_.push_back(std::string("the directory's entry for ") + kind.name + " leads to other data");
        return std::nullopt;
    }
    claim(*level, chain);
    return recovered(kind, StreamOrigin::Directory, *level, std::move(chain), entry->size);
}

std::optional<RecoveredStream> Salvage::fromContent(const StreamKind& kind, bool small) {
    if (!kind.begins || (small && !mini_.count)) return std::nullopt;
    Level& level = small ? mini_ : file_level_;
    // A head the table vouches for before one in a stretch whose table is
    // lost; then the likelier; then the first.
    const uint64_t room = uint64_t(level.count) * level.unit;
    const unsigned best = 2 * kMostLikeness + 1;
    std::optional<uint32_t> head;
    unsigned headRank = 0;
    for (uint32_t id = 0; id < level.count && headRank < best; ++id) {
        if (!small && id < rootSectors_.size() && rootSectors_[id]) continue;
        if (!level.isHead(id) || !beginsAs(level, size_t(&kind - kKinds), id)) continue;
        const Bytes bytes = level.bytes(id);
        const uint64_t length = kind.length(bytes);
        if (length != 0 && (length < miniCutoff_) != small) continue;
        const unsigned likeness = kind.likeness ? kind.likeness(bytes, room) : kMostLikeness;
        if (likeness == 0) continue;
        const unsigned rank = (level.known[id] ? kMostLikeness + 1 : 0) + likeness;
        if (!head || rank > headRank) {
            head = id;
            headRank = rank;
        }
    }
    if (!head) return std::nullopt;
    const uint64_t length = kind.length(level.bytes(*head));
    Chain chain = follow(level, *head, length ? length : miniCutoff_, !kind.repair);
    claim(level, chain);
    return recovered(kind, small ? StreamOrigin::MiniChain : StreamOrigin::SectorChain, level, std::move(chain),
                     length);
}

// The stream a chain holds; a stream that is mended has its wiped sectors
// mended, but for a last sector of zeros, which may be its own.
RecoveredStream Salvage::recovered(const StreamKind& kind, StreamOrigin origin, const Level& level, Chain chain,
                                   uint64_t expectedSize) const {
    RecoveredStream stream = streamOf(kind.name, origin, std::move(chain.bytes));
    stream.expectedSize = expectedSize;
    stream.endsAtDamage = chain.endsAtDamage;
    stream.memory = std::move(chain.memory);
    if (!kind.repair) {
        stream.memory.hold(stream.bytes.capacity());
        return stream;
    }
    std::vector<ByteRange> holes;
    for (size_t k = 0; k < chain.ids.size(); ++k) {
        const uint64_t begin = uint64_t(k) * level.unit;
        const uint64_t end = std::min<uint64_t>(begin + level.unit, stream.bytes.size());
        const bool last = end == stream.bytes.size() && end == expectedSize;
        if (!chain.damaged[k] || (last && level.lastMayBeZeros)) continue;
        if (!holes.empty() && holes.back().end == begin) holes.back().end = end;
        else holes.push_back({begin, end});
    }
    const uint64_t before = stream.bytes.size();
    StreamRepair repair = kind.repair(stream.bytes, holes);
    stream.endsAtDamage = stream.bytes.size() < before;
    stream.leftOut = std::move(repair.leftOut);
    stream.damaged = std::move(repair.listed);
    stream.memory.hold(stream.bytes.capacity() + stream.damaged.size() * sizeof(ByteRange));
    return stream;
}

SalvagedFile Salvage::run() {
    readHeader();
    loadFat();
    loadDirectory();
    if (!entries_.empty() && entries_[0].type == kRoot) {
        held_.add(file_level_.count / 8 + 1);
        rootSectors_.assign(file_level_.count, false);
        for (uint32_t id : chainIds(file_level_, entries_[0].start, entries_[0].size, false)) rootSectors_[id] = true;
    }
    std::optional<RecoveredStream> found[std::size(kKinds)];
    // The big streams first, through the directory, then by their first
    // bytes; their sectors then bound the mini stream where it is taken in
    // order. The small streams after, the same two ways. A stream whose first
    // bytes do not say how long it is (the summary: some 900 bytes in every
    // file seen) is looked for by them among the small streams first, since
    // the mini stream, without the root entry that names it, begins as its
    // first small stream does: taken for a big summary, it was lost whole.
    auto lengthKnown = [](const StreamKind& kind) { return kind.length != lengthUnknown; };
    for (bool small : {false, true}) {
        if (small) loadMiniLevel();
        for (size_t i = 0; i < std::size(kKinds); ++i)
            if (!found[i]) found[i] = fromDirectory(kKinds[i], small);
        for (size_t i = 0; i < std::size(kKinds); ++i)
            if (!found[i] && (small || lengthKnown(kKinds[i]))) found[i] = fromContent(kKinds[i], small);
    }
    for (size_t i = 0; i < std::size(kKinds); ++i)
        if (!found[i] && !lengthKnown(kKinds[i])) found[i] = fromContent(kKinds[i], false);

    SalvagedFile out;
    for (size_t i = 0; i < std::size(kKinds); ++i) {
        if (!found[i] && kKinds[i].standIn)
            found[i] = streamOf(kKinds[i].name, StreamOrigin::Rebuilt, kKinds[i].standIn());
        if (!found[i]) continue;
        found[i]->length = found[i]->bytes.size();
        out.streams.push_back(std::move(*found[i]));
    }
    out.problems = std::move(problems_);
    return out;
}

} // namespace

std::string RecoveredStream::describe() const {
    std::string how;
    switch (origin) {
    case StreamOrigin::Directory: how = "found through the directory"; break;
    case StreamOrigin::SectorChain: how = "found from its sector chain"; break;
    case StreamOrigin::MiniChain: how = "found from its chain in the mini stream"; break;
    case StreamOrigin::Rebuilt: return "not found: rebuilt empty";
    }
    if (cut())
        how += ", cut at " + std::to_string(length) +
               (expectedSize ? " of " + std::to_string(expectedSize) : std::string()) + " bytes" +
               (endsAtDamage ? " (a damaged sector follows)" : "");
    for (const std::string& what : leftOut) how += "; left out, as damaged: " + what;
    return how;
}

bool SalvagedFile::damaged() const {
    if (!problems.empty()) return true;
    return std::any_of(streams.begin(), streams.end(),
                       [](const RecoveredStream& s) { return s.origin != StreamOrigin::Directory || !s.whole(); });
}

const RecoveredStream* SalvagedFile::find(std::string_view name) const {
    for (const RecoveredStream& s : streams)
        if (s.name == name) return &s;
    return nullptr;
}

StreamMap SalvagedFile::takeStreams() {
    StreamMap map;
    for (RecoveredStream& s : streams) {
        map.emplace(s.name, std::move(s.bytes));
        s.bytes = {};
        if (s.damaged.empty()) continue;
        // The wiped stretches, for the filter: pairs of 32-bit positions.
        std::vector<uint8_t> list;
        for (const ByteRange& h : s.damaged)
            for (uint64_t v : {h.begin, h.end})
                for (int i = 0; i < 4; ++i) list.push_back(uint8_t(std::min<uint64_t>(v, UINT32_MAX) >> (8 * i)));
        map.emplace(s.name + SDC_DAMAGE_LIST_SUFFIX, std::move(list));
    }
    return map;
}

const std::vector<std::string>& salvagedStreamNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const StreamKind& kind : kKinds) n.push_back(kind.name);
        return n;
    }();
    return names;
}

SalvagedFile salvageCompoundBytes(std::vector<uint8_t> file, MemoryBudget* memory) {
    const FileBytes bytes(std::move(file), memory);
    return Salvage(bytes).run();
}

SalvagedFile salvageCompoundFile(const std::string& path, MemoryBudget* memory) {
    const FileBytes bytes(path, memory);
    return Salvage(bytes).run();
}

} // namespace sdc::host
