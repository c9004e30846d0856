#include "xlsx_package.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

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
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
        }
    }
    return out;
}

void element(std::string& out, const char* name, const std::string& text, const char* attributes = "") {
    if (text.empty()) return;
    out += std::string("<") + name + attributes + ">" + xmlText(text) + "</" + name + ">";
}

// A stamp as W3CDTF: with its time, in UTC (the document records no zone);
// a date alone stays a date.
std::string w3cdtf(const std::string& iso) {
    return iso.size() > 10 ? iso + "Z" : iso;
}

// ---- The archive -------------------------------------------------------------

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kDirectoryEntrySignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEnd64Signature = 0x06064b50;
constexpr uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr size_t kLocalHeaderSize = 30, kDirectoryEntrySize = 46, kEndSize = 22;
constexpr size_t kEnd64Size = 56, kEnd64LocatorSize = 20;
constexpr size_t kLongestComment = 0xFFFF;
constexpr uint16_t kZip64Extra = 0x0001;
constexpr uint16_t kVersionStored = 20, kVersionZip64 = 45;
constexpr uint32_t kFar32 = 0xFFFFFFFF; // a 32-bit field whose value is in the zip64 extra
constexpr uint16_t kFar16 = 0xFFFF;

[[noreturn]] void damaged(const std::string& what) {
    throw std::runtime_error("the workbook the library wrote cannot be completed: " + what);
}

uint64_t get(const std::string& b, size_t at, int bytes) {
    if (at + bytes > b.size()) damaged("a record runs past its end");
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

void put(std::string& b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b += static_cast<char>(v >> (8 * i) & 0xFF);
}

uint32_t crc32(std::string_view data) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : data) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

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

void writeAt(int fd, uint64_t offset, const std::string& b) {
    size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = ::pwrite(fd, b.data() + done, b.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error(std::string("cannot write the workbook: ") + std::strerror(errno));
        done += static_cast<size_t>(n);
    }
}

struct Directory {
    uint64_t offset = 0, size = 0, entries = 0;
    bool zip64 = false;
};

// The end of the central directory, and its zip64 form when there is one.
Directory findDirectory(int fd, uint64_t fileSize) {
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(fileSize, kEndSize + kLongestComment));
    const uint64_t tailStart = fileSize - tailSize;
    const std::string tail = readAt(fd, tailStart, tailSize);
    if (tailSize < kEndSize) damaged("it has no end of directory");
    size_t end = tailSize - kEndSize + 1;
    do {
        --end;
        if (get(tail, end, 4) == kEndSignature) break;
    } while (end > 0);
    if (get(tail, end, 4) != kEndSignature) damaged("it has no end of directory");
    Directory d;
    d.entries = get(tail, end + 10, 2);
    d.size = get(tail, end + 12, 4);
    d.offset = get(tail, end + 16, 4);
    const uint64_t endAt = tailStart + end;
    if (endAt >= kEnd64LocatorSize) {
        const std::string locator = readAt(fd, endAt - kEnd64LocatorSize, kEnd64LocatorSize);
        if (get(locator, 0, 4) == kEnd64LocatorSignature) {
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

struct Entry {
    size_t at, length; // within the directory's bytes
    std::string name;
    uint64_t localOffset;
};

std::vector<Entry> directoryEntries(const std::string& directory, uint64_t count) {
    std::vector<Entry> entries;
    size_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (get(directory, at, 4) != kDirectoryEntrySignature) damaged("a directory entry is broken");
        const size_t nameLength = get(directory, at + 28, 2), extraLength = get(directory, at + 30, 2),
                     commentLength = get(directory, at + 32, 2);
        const size_t length = kDirectoryEntrySize + nameLength + extraLength + commentLength;
        if (at + length > directory.size()) damaged("a directory entry runs past the directory");
        Entry e{at, length, directory.substr(at + kDirectoryEntrySize, nameLength), get(directory, at + 42, 4)};
        if (e.localOffset == kFar32) {
            // The zip64 extra holds, in order, the sizes that did not fit and the offset.
            size_t x = at + kDirectoryEntrySize + nameLength;
            const size_t extraEnd = x + extraLength;
            while (x + 4 <= extraEnd) {
                const size_t id = get(directory, x, 2), size = get(directory, x + 2, 2);
                if (id == kZip64Extra) {
                    size_t field = x + 4;
                    if (get(directory, at + 24, 4) == kFar32) field += 8;
                    if (get(directory, at + 20, 4) == kFar32) field += 8;
                    e.localOffset = get(directory, field, 8);
                }
                x += 4 + size;
            }
        }
        entries.push_back(std::move(e));
        at += length;
    }
    return entries;
}

} // namespace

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

void replacePackageParts(int fd, const std::vector<PackagePart>& parts) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw std::runtime_error(std::string("cannot read the workbook back: ") + std::strerror(errno));
    const Directory d = findDirectory(fd, static_cast<uint64_t>(st.st_size));
    const std::string directory = readAt(fd, d.offset, static_cast<size_t>(d.size));
    const std::vector<Entry> entries = directoryEntries(directory, d.entries);

    auto replaced = [&](const Entry& e) {
        return std::any_of(parts.begin(), parts.end(), [&](const PackagePart& p) { return p.name == e.name; });
    };
    // The new parts go where the directory began, or over the parts they
    // replace when nothing kept lies after those.
    uint64_t partsAt = d.offset, lastKept = 0;
    bool anyReplaced = false;
    for (const Entry& e : entries) {
        if (replaced(e)) {
            partsAt = anyReplaced ? std::min(partsAt, e.localOffset) : e.localOffset;
            anyReplaced = true;
        } else {
            lastKept = std::max(lastKept, e.localOffset + 1);
        }
    }
    if (!anyReplaced || partsAt < lastKept) partsAt = d.offset;

    // A stamp for the new parts: that of the first entry (DOS time and date).
    const uint32_t stamp = entries.empty() ? 0 : static_cast<uint32_t>(get(directory, entries[0].at + 12, 4));

    std::string locals, newDirectory;
    uint64_t count = 0;
    for (const Entry& e : entries) {
        if (replaced(e)) continue;
        newDirectory.append(directory, e.at, e.length);
        ++count;
    }
    for (const PackagePart& part : parts) {
        const uint64_t offset = partsAt + locals.size();
        const uint32_t crc = crc32(part.content);
        const bool far = offset >= kFar32;
        // Stored, not compressed: the parts are a few hundred bytes.
        put(locals, kLocalHeaderSignature, 4);
        put(locals, kVersionStored, 2);
        put(locals, 0, 2); // flags
        put(locals, 0, 2); // stored
        put(locals, stamp, 4);
        put(locals, crc, 4);
        put(locals, part.content.size(), 4);
        put(locals, part.content.size(), 4);
        put(locals, part.name.size(), 2);
        put(locals, 0, 2);
        locals += part.name;
        locals += part.content;

        put(newDirectory, kDirectoryEntrySignature, 4);
        put(newDirectory, far ? kVersionZip64 : kVersionStored, 2); // made by
        put(newDirectory, far ? kVersionZip64 : kVersionStored, 2); // needed
        put(newDirectory, 0, 2);
        put(newDirectory, 0, 2);
        put(newDirectory, stamp, 4);
        put(newDirectory, crc, 4);
        put(newDirectory, part.content.size(), 4);
        put(newDirectory, part.content.size(), 4);
        put(newDirectory, part.name.size(), 2);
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
    const bool zip64 = d.zip64 || directoryAt >= kFar32 || newDirectory.size() >= kFar32 || count >= kFar16;
    std::string end;
    if (zip64) {
        const uint64_t end64At = directoryAt + newDirectory.size();
        put(end, kEnd64Signature, 4);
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
    put(end, std::min<uint64_t>(count, kFar16), 2);
    put(end, std::min<uint64_t>(count, kFar16), 2);
    put(end, std::min<uint64_t>(newDirectory.size(), kFar32), 4);
    put(end, std::min<uint64_t>(directoryAt, kFar32), 4);
    put(end, 0, 2); // no comment

    writeAt(fd, partsAt, locals + newDirectory + end);
    const uint64_t newSize = directoryAt + newDirectory.size() + end.size();
    if (::ftruncate(fd, static_cast<off_t>(newSize)) != 0)
        throw std::runtime_error(std::string("cannot write the workbook: ") + std::strerror(errno));
}

} // namespace sdc::conv
