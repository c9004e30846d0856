/*
 * Builds the property parts as XML text and swaps named parts inside a finished zip archive
 * without rewriting the parts that lie before them. Both ways into the archive, editedPart and
 * replacePackageParts, begin with readArchive, which finds the central directory from the end of
 * the file and parses it into entries. editedPart leaves the file as it is: it streams one part
 * through inflate, the caller's edit and deflate, and its result can be handed to
 * replacePackageParts. replacePackageParts changes the archive in place, so an Archive read before
 * it no longer describes the file afterwards. Reads and writes carry their own offsets and do not
 * depend on the descriptor's position.
 */
#include "xlsx_package.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace sdc::conv {

namespace {

// ---- The property parts ------------------------------------------------------

// Text as XML character data: markup characters escaped, and the control
// characters XML 1.0 has no place for left out.
std::string xmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would compare as
            // negative and be dropped as a control character.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
        }
    }
    return out;
}

// Empty text writes no element at all. The text is escaped here, but name and attributes go in as
// they are, so attributes must bring its own leading space and be escaped already.
void element(std::string& out, const char* name, const std::string& text, const char* attributes = "") {
    if (text.empty()) return;
    out += std::string("<") + name + attributes + ">" + xmlText(text) + "</" + name + ">";
}

// A stamp as W3CDTF: with its time, in UTC (the document records no zone);
// a date alone stays a date.
std::string w3cdtf(const std::string& iso) {
    // A date alone has 10 characters, so 2007-03-20 is returned unchanged and 2007-03-20T17:16:44
    // becomes 2007-03-20T17:16:44Z.
    return iso.size() > 10 ? iso + "Z" : iso;
}

// ---- The archive -------------------------------------------------------------

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
// These are the fixed portions of the records; names, extras and comments of varying length follow
// them.
constexpr size_t kLocalHeaderSize = 30, kDirectoryEntrySize = 46, kEndSize = 22;
constexpr size_t kEnd64Size = 56, kEnd64LocatorSize = 20;
// The comment's length is a 16-bit field, which bounds how far from the end of the file the end
// record can begin.
constexpr size_t kLongestComment = 0xFFFF;
constexpr uint16_t kZip64Extra = 0x0001;
// The zip version a reader needs, times ten: 2.0 for plain entries, 4.5 once zip64 fields are
// used.
constexpr uint16_t kVersionStored = 20, kVersionZip64 = 45;
constexpr uint32_t kFar32 = 0xFFFFFFFF; // a 32-bit field whose value is in the zip64 extra
constexpr uint16_t kFar16 = 0xFFFF;

// For an archive whose structure does not hold together; failed system calls throw messages of
// their own with the errno text. As it never returns, callers use it as a guard and go on without
// an else.
[[noreturn]] void damaged(const std::string& what) {
    throw std::runtime_error("the workbook the library wrote cannot be completed: " + what);
}

// Reads a little-endian number by starting at its highest byte: 50 4B 03 04 gives 0x04034b50. A
// field reaching past the end of b throws, which is what stops the parsers on cut-off records.
uint64_t get(const std::string& b, size_t at, int bytes) {
    if (at + bytes > b.size()) damaged("a record runs past its end");
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Appends v with its low byte first, so 0x0102 in 2 bytes becomes 02 01. Bits above the width are
// dropped silently; the caller must have checked or capped the value.
void put(std::string& b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b += static_cast<char>(v >> (8 * i) & 0xFF);
}

// Passing the previous result as crc continues the checksum over the next chunk, and 0 starts a
// new one.
uint32_t crcOf(std::string_view data, uint32_t crc = 0) {
    return static_cast<uint32_t>(::crc32_z(crc, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

// Returns exactly size bytes or throws. pread may give fewer than asked or be interrupted by a
// signal, hence the loop; reaching the end of the file means that an offset or size in the archive
// is wrong.
std::string readAt(int fd, uint64_t offset, size_t size) {
    std::string b(size, '\0');
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, b.data() + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(std::string("cannot read the workbook back: ") + std::strerror(errno));
        if (n == 0) damaged("it is shorter than its directory says");
        got += static_cast<size_t>(n);
    }
    return b;
}

// pwrite may also take only some of the bytes, so the loop goes on from where it stopped.
void writeAt(int fd, uint64_t offset, const std::string& b) {
    size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = ::pwrite(fd, b.data() + done, b.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(std::string("cannot write the workbook: ") + std::strerror(errno));
        done += static_cast<size_t>(n);
    }
}

// Where the central directory lies in the file. zip64 records that the larger end form was found,
// so that a rewritten archive keeps it.
struct Directory {
    uint64_t offset = 0, size = 0, entries = 0;
    bool zip64 = false;
};

// The end of the central directory, and its zip64 form when there is one.
Directory findDirectory(int fd, uint64_t fileSize) {
    // The end record is followed only by its comment, so the last 22 + 65535 bytes are enough to
    // search, or the whole file when it is shorter.
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(fileSize, kEndSize + kLongestComment));
    const uint64_t tailStart = fileSize - tailSize;
    const std::string tail = readAt(fd, tailStart, tailSize);
    if (tailSize < kEndSize) damaged("it has no end of directory");
    // One past the last place the record fits, because the loop steps down before it looks: in a
    // file of 100 bytes it starts at 79 and first tests 78. With at least 22 bytes in tail, end is
    // never 0 before the first step.
    size_t end = tailSize - kEndSize + 1;
    do {
        --end;
        if (get(tail, end, 4) == kEndSignature) break;
    } while (end > 0);
    // The loop also stops at position 0 without a match, so the signature is tested once more.
    if (get(tail, end, 4) != kEndSignature) damaged("it has no end of directory");
    Directory d;
    d.entries = get(tail, end + 10, 2);
    d.size = get(tail, end + 12, 4);
    d.offset = get(tail, end + 16, 4);
    const uint64_t endAt = tailStart + end;
    // The zip64 locator, when there is one, stands directly before the end record. The test keeps
    // the subtraction from wrapping in a small file.
    if (endAt >= kEnd64LocatorSize) {
        const std::string locator = readAt(fd, endAt - kEnd64LocatorSize, kEnd64LocatorSize);
        if (get(locator, 0, 4) == kEnd64LocatorSignature) {
            // The locator holds the file offset of the zip64 end record at byte 8. The values
            // there replace all three short ones, whether or not those were at their limits.
            const std::string end64 = readAt(fd, get(locator, 8, 8), kEnd64Size);
            if (get(end64, 0, 4) != kEnd64Signature) damaged("its zip64 end of directory is missing");
            d.entries = get(end64, 32, 8);
            d.size = get(end64, 40, 8);
            d.offset = get(end64, 48, 8);
            d.zip64 = true;
        }
    }
    if (d.offset + d.size > endAt) damaged("its directory overlaps its end");
    return d;
}

// One directory entry. localOffset counts from the start of the file, while at and offsetField
// count from the start of the directory. offsetField and offsetBytes let the entry be copied byte
// for byte with nothing but its offset changed.
struct Entry {
    size_t at, length; // within the directory's bytes
    std::string name;
    uint64_t localOffset;
    size_t offsetField, offsetBytes; // where the local offset stands in the directory, and its width
    uint16_t method;
    uint64_t compressedSize;
};

// Walks the entries one after another, as each one's length is known only from its own three
// length fields. A count larger than the directory holds ends in an exception from get or from the
// checks here.
std::vector<Entry> directoryEntries(const std::string& directory, uint64_t count) {
    std::vector<Entry> entries;
    size_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (get(directory, at, 4) != kDirectoryEntrySignature) damaged("a directory entry is broken");
        const size_t nameLength = get(directory, at + 28, 2), extraLength = get(directory, at + 30, 2),
                     commentLength = get(directory, at + 32, 2);
        // An entry for docProps/core.xml, 17 bytes of name and neither extra nor comment, takes 46
        // + 17 = 63 bytes, and the next begins right after it.
        const size_t length = kDirectoryEntrySize + nameLength + extraLength + commentLength;
        if (at + length > directory.size()) damaged("a directory entry runs past the directory");
        Entry e{at,
                length,
                directory.substr(at + kDirectoryEntrySize, nameLength),
                get(directory, at + 42, 4),
                at + 42,
                4,
                static_cast<uint16_t>(get(directory, at + 10, 2)),
                get(directory, at + 20, 4)};
        // The zip64 extra holds, in order, the sizes that did not fit and the offset.
        size_t x = at + kDirectoryEntrySize + nameLength;
        const size_t extraEnd = x + extraLength;
        // The extra is a row of records, each with a 2-byte id and a 2-byte size before its data;
        // others than zip64 are stepped over by their size.
        while (x + 4 <= extraEnd) {
            const size_t id = get(directory, x, 2), size = get(directory, x + 2, 2);
            if (id == kZip64Extra) {
                size_t field = x + 4;
                // A field is present in the extra only if its 32-bit counterpart is at the limit.
                // The uncompressed size comes first and is skipped, as nothing here uses it: with
                // all three present the offset is 16 bytes in, with the offset alone it is first.
                if (get(directory, at + 24, 4) == kFar32) field += 8;
                if (e.compressedSize == kFar32) e.compressedSize = get(directory, field, 8), field += 8;
                if (e.localOffset == kFar32) {
                    e.localOffset = get(directory, field, 8);
                    // From here on the offset to change is the 8-byte one in the extra; the 32-bit
                    // field keeps its mark.
                    e.offsetField = field;
                    e.offsetBytes = 8;
                }
            }
            x += 4 + size;
        }
        entries.push_back(std::move(e));
        at += length;
    }
    return entries;
}

// The entries hold positions within directory, so the two must stay together and directory must
// not be changed.
struct Archive {
    Directory end;
    std::string directory;
    std::vector<Entry> entries;
};

Archive readArchive(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw std::runtime_error(std::string("cannot read the workbook back: ") + std::strerror(errno));
    Archive a;
    a.end = findDirectory(fd, static_cast<uint64_t>(st.st_size));
    a.directory = readAt(fd, a.end.offset, static_cast<size_t>(a.end.size));
    a.entries = directoryEntries(a.directory, a.end.entries);
    return a;
}

// Moves size bytes from from down to to (to <= from), in pieces.
void moveDown(int fd, uint64_t from, uint64_t to, uint64_t size) {
    // Pieces go from the lowest up and each is read whole before it is written. As the target is
    // never above the source, a write cannot reach bytes still to be read, even when the ranges
    // overlap.
    constexpr uint64_t kPiece = 1 << 20;
    for (uint64_t done = 0; done < size && from != to;) {
        const uint64_t n = std::min(kPiece, size - done);
        writeAt(fd, to + done, readAt(fd, from + done, static_cast<size_t>(n)));
        done += n;
    }
}

constexpr uint16_t kMethodStored = 0, kMethodDeflated = 8;
// An edited part is deflated at level 3: on a sheet part of 43 MB (32000 rows
// of 26 cells) 0.3 s instead of the default level's 0.5, for 12 % more bytes.
constexpr int kEditedPartLevel = 3;
constexpr size_t kPiece = 1 << 16;

// Runs one of zlib's streams over input, appending what it gives to out;
// true once the stream has ended.
template <typename Step>
bool pump(z_stream& z, std::string_view input, int flush, std::string& out, Step step) {
    // zlib's input pointer is not const by default, though it only reads through it; hence the
    // cast.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    char buffer[kPiece];
    int result;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = step(&z, flush);
        // Z_BUF_ERROR only says that no progress was possible, as when the round before filled the
        // buffer exactly and nothing was left. It ends the loop and is no damage.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) damaged("a part does not inflate");
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0 || (z.avail_in > 0 && result == Z_OK));
    return result == Z_STREAM_END;
}

} // namespace

// Takes raw text, since element does the escaping and leaves out empty properties. With all of
// them empty the result is still a well-formed root element.
std::string corePropertiesXml(const PackageProperties& p) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
        "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
    element(out, "dc:title", p.title);
    element(out, "dc:subject", p.subject);
    element(out, "dc:creator", p.creator);
    element(out, "cp:keywords", p.keywords);
    element(out, "dc:description", p.description);
    element(out, "cp:lastModifiedBy", p.lastModifiedBy);
    if (!p.created.empty()) element(out, "dcterms:created", w3cdtf(p.created), " xsi:type=\"dcterms:W3CDTF\"");
    if (!p.modified.empty()) element(out, "dcterms:modified", w3cdtf(p.modified), " xsi:type=\"dcterms:W3CDTF\"");
    return out + "</cp:coreProperties>";
}

// The number of sheets appears both in the heading pair and as the size of the titles, and the two
// must agree: three sheets give 3 in both. The size 2 is that of the pair itself, label and count.
// Without sheets both blocks are left out.
std::string appPropertiesXml(std::string_view application, const std::vector<std::string>& sheetNames) {
    const std::string count = std::to_string(sheetNames.size());
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">";
    element(out, "Application", std::string(application));
    out += "<DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>";
    if (!sheetNames.empty()) {
        out += "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr>"
               "</vt:variant><vt:variant><vt:i4>" + count + "</vt:i4></vt:variant></vt:vector></HeadingPairs>";
        out += "<TitlesOfParts><vt:vector size=\"" + count + "\" baseType=\"lpstr\">";
        for (const std::string& name : sheetNames) out += "<vt:lpstr>" + xmlText(name) + "</vt:lpstr>";
        out += "</vt:vector></TitlesOfParts>";
    }
    return out + "<LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
                 "<HyperlinksChanged>false</HyperlinksChanged></Properties>";
}

// The chunks given to edit are whatever inflates from one piece of the file, so they can break
// anywhere, even inside a tag or a UTF-8 character. An edit that looks for text must keep an
// unfinished tail itself and put it out at the latest on the closing empty chunk.
PackagePart editedPart(int fd, const std::string& name,
                       const std::function<void(std::string_view, std::string&)>& edit) {
    const Archive a = readArchive(fd);
    const auto e = std::find_if(a.entries.begin(), a.entries.end(), [&](const Entry& x) { return x.name == name; });
    if (e == a.entries.end()) damaged("it has no part " + name);
    if (e->method != kMethodStored && e->method != kMethodDeflated) damaged("the part " + name + " is packed in a way not known");
    const std::string local = readAt(fd, e->localOffset, kLocalHeaderSize);
    if (get(local, 0, 4) != kLocalHeaderSignature) damaged("the part " + name + " is not where the directory says");
    // The name and extra lengths come from the local header, as its extra may differ in length
    // from the directory's. The packed size is taken from the directory, because a local header
    // may leave it at zero.
    uint64_t at = e->localOffset + kLocalHeaderSize + get(local, 26, 2) + get(local, 28, 2);
    const uint64_t dataEnd = at + e->compressedSize;
    if (dataEnd > a.end.offset) damaged("the part " + name + " runs into the directory");

    z_stream in{}, out{};
    // Negative window bits ask for raw deflate data without zlib's header and checksum, which is
    // the form zip stores.
    if (inflateInit2(&in, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    if (deflateInit2(&out, kEditedPartLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        inflateEnd(&in);
        throw std::bad_alloc();
    }
    PackagePart part{name, {}, true, 0, 0};
    std::string inflated, edited;
    // Stored data has no end mark and counts as complete once its bytes are read; deflated data
    // must reach the end of its stream.
    bool ended = e->method == kMethodStored;
    // Takes one chunk through the edit and on into deflate. The checksum and size are gathered
    // from the edited text before packing, as the zip headers want them, and the last call
    // finishes the deflate stream.
    auto give = [&](bool last) {
        edited.clear();
        edit(last ? std::string_view() : std::string_view(inflated), edited);
        part.crc = crcOf(edited, part.crc);
        part.size += edited.size();
        pump(out, edited, last ? Z_FINISH : Z_NO_FLUSH, part.content, deflate);
    };
    try {
        while (at < dataEnd) {
            // A part of 150000 packed bytes is read as 65536, 65536 and 18928.
            const std::string packed = readAt(fd, at, static_cast<size_t>(std::min<uint64_t>(kPiece, dataEnd - at)));
            at += packed.size();
            inflated.clear();
            // pump stands to the left of the || so that it runs for every piece; ended stays true
            // once the end has been seen.
            if (e->method == kMethodStored)
                inflated = packed;
            else
                ended = pump(in, packed, Z_NO_FLUSH, inflated, inflate) || ended;
            // A piece may inflate to nothing yet, and an empty chunk would tell edit that the part
            // is over.
            if (!inflated.empty()) give(false);
        }
        if (!ended) damaged("the part " + name + " is cut short");
        give(true);
    } catch (...) {
        // The edit, a read or a damaged stream may throw, and zlib's memory must be freed on that
        // way out too.
        inflateEnd(&in);
        deflateEnd(&out);
        throw;
    }
    inflateEnd(&in);
    deflateEnd(&out);
    return part;
}

// A name the archive does not have is simply added. From the first part moved until the final
// write, the file on disk is not a whole archive.
void replacePackageParts(int fd, const std::vector<PackagePart>& parts) {
    const Archive a = readArchive(fd);
    const Directory& d = a.end;
    const std::string& directory = a.directory;
    const std::vector<Entry>& entries = a.entries;

    auto replaced = [&](const Entry& e) {
        return std::any_of(parts.begin(), parts.end(), [&](const PackagePart& p) { return p.name == e.name; });
    };
    // The parts kept that lie after the first replaced one move down over
    // the bytes of those replaced, and the new parts follow the last kept.
    std::vector<const Entry*> byOffset;
    // Pointers rather than copies, so that an entry's place in the directory can be found again
    // after sorting by offset.
    for (const Entry& e : entries) byOffset.push_back(&e);
    std::sort(byOffset.begin(), byOffset.end(), [](const Entry* x, const Entry* y) { return x->localOffset < y->localOffset; });
    // The next free position. With nothing to replace it stays where the directory began, and the
    // new parts go there.
    uint64_t partsAt = d.offset;
    for (const Entry* e : byOffset)
        if (replaced(*e)) partsAt = std::min(partsAt, e->localOffset);
    std::vector<uint64_t> newOffset(entries.size());
    for (size_t i = 0; i < byOffset.size(); ++i) {
        const Entry& e = *byOffset[i];
        // A part reaches up to the next one's header, so anything stored after its data moves
        // along. With parts at 0, 1000 and 1500, the directory at 4000 and the second replaced,
        // the third moves its 2500 bytes to 1000 and the new parts start at 3500.
        const uint64_t spanEnd = i + 1 < byOffset.size() ? byOffset[i + 1]->localOffset : d.offset;
        if (spanEnd < e.localOffset + kLocalHeaderSize) damaged("its parts overlap");
        const size_t index = static_cast<size_t>(&e - entries.data());
        newOffset[index] = e.localOffset;
        // Only parts before the first replaced one lie below partsAt; they keep their place.
        if (replaced(e) || e.localOffset < partsAt) continue;
        moveDown(fd, e.localOffset, partsAt, spanEnd - e.localOffset);
        newOffset[index] = partsAt;
        partsAt += spanEnd - e.localOffset;
    }

    // A stamp for the new parts: that of the first entry (DOS time and date).
    const uint32_t stamp = entries.empty() ? 0 : static_cast<uint32_t>(get(directory, entries[0].at + 12, 4));

    std::string locals, newDirectory;
    uint64_t count = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (replaced(e)) continue;
        std::string entry = directory.substr(e.at, e.length);
        std::string offset;
        // The width can stay as it was: parts only move down, so an offset that fitted in 4 bytes
        // still does.
        put(offset, newOffset[i], static_cast<int>(e.offsetBytes));
        entry.replace(e.offsetField - e.at, e.offsetBytes, offset);
        newDirectory += entry;
        ++count;
    }
    for (const PackagePart& part : parts) {
        // locals already holds the new parts before this one. If the first starts at 3500 and
        // takes 30 + 17 + 400 bytes, the second starts at 3947.
        const uint64_t offset = partsAt + locals.size();
        // A part given as it is goes in stored: the property parts are a few hundred bytes.
        const uint32_t crc = part.deflated ? part.crc : crcOf(part.content);
        const uint64_t size = part.deflated ? part.size : part.content.size();
        const uint16_t method = part.deflated ? kMethodDeflated : kMethodStored;
        // Both sizes must stay below the 32-bit limit, so that only the offset can ever need the
        // zip64 extra.
        if (size >= kFar32 || part.content.size() >= kFar32)
            throw std::runtime_error("the part " + part.name + " is too large to put back in the workbook");
        // An offset equal to the limit counts as far as well, since that value is itself the mark.
        const bool far = offset >= kFar32;
        put(locals, kLocalHeaderSignature, 4);
        put(locals, kVersionStored, 2);
        put(locals, 0, 2); // flags
        put(locals, method, 2);
        put(locals, stamp, 4);
        put(locals, crc, 4);
        put(locals, part.content.size(), 4);
        put(locals, size, 4);
        put(locals, part.name.size(), 2);
        put(locals, 0, 2);
        locals += part.name;
        locals += part.content;

        put(newDirectory, kDirectoryEntrySignature, 4);
        put(newDirectory, far ? kVersionZip64 : kVersionStored, 2); // made by
        put(newDirectory, far ? kVersionZip64 : kVersionStored, 2); // needed
        put(newDirectory, 0, 2);
        put(newDirectory, method, 2);
        put(newDirectory, stamp, 4);
        put(newDirectory, crc, 4);
        put(newDirectory, part.content.size(), 4);
        put(newDirectory, size, 4);
        put(newDirectory, part.name.size(), 2);
        // The extra's 12 bytes are its id (2), its size (2) and the offset (8).
        put(newDirectory, far ? 12 : 0, 2); // extra
        put(newDirectory, 0, 2);            // comment
        put(newDirectory, 0, 2);            // disk
        put(newDirectory, 0, 2);            // internal attributes
        put(newDirectory, 0, 4);            // external attributes
        put(newDirectory, far ? kFar32 : offset, 4);
        newDirectory += part.name;
        if (far) {
            put(newDirectory, kZip64Extra, 2);
            put(newDirectory, 8, 2);
            put(newDirectory, offset, 8);
        }
        ++count;
    }

    const uint64_t directoryAt = partsAt + locals.size();
    // The limits themselves already call for zip64: a count of exactly 65535 would be read as the
    // mark.
    const bool zip64 = d.zip64 || directoryAt >= kFar32 || newDirectory.size() >= kFar32 || count >= kFar16;
    std::string end;
    if (zip64) {
        const uint64_t end64At = directoryAt + newDirectory.size();
        put(end, kEnd64Signature, 4);
        // The record's size leaves out its signature and this field, so it is 56 - 12 = 44.
        put(end, kEnd64Size - 12, 8);
        put(end, kVersionZip64, 2);
        put(end, kVersionZip64, 2);
        put(end, 0, 4);
        put(end, 0, 4);
        put(end, count, 8);
        put(end, count, 8);
        put(end, newDirectory.size(), 8);
        put(end, directoryAt, 8);
        put(end, kEnd64LocatorSignature, 4);
        put(end, 0, 4);
        put(end, end64At, 8);
        put(end, 1, 4);
    }
    put(end, kEndSignature, 4);
    put(end, 0, 2);
    put(end, 0, 2);
    // A capped value sends the reader to the zip64 record: 70000 entries appear as 65535 here and
    // as 70000 there.
    put(end, std::min<uint64_t>(count, kFar16), 2);
    put(end, std::min<uint64_t>(count, kFar16), 2);
    put(end, std::min<uint64_t>(newDirectory.size(), kFar32), 4);
    put(end, std::min<uint64_t>(directoryAt, kFar32), 4);
    put(end, 0, 2); // no comment

    writeAt(fd, partsAt, locals + newDirectory + end);
    const uint64_t newSize = directoryAt + newDirectory.size() + end.size();
    // The new archive may be shorter than the old one, and the old tail must go, because readers
    // look for the end record from the end of the file.
    if (::ftruncate(fd, static_cast<off_t>(newSize)) != 0)
        throw std::runtime_error(std::string("cannot write the workbook: ") + std::strerror(errno));
}

} // namespace sdc::conv
