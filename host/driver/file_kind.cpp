/*
 * Names a file's kind in words ready for a message, from its first bytes or from the stream names
 * of a compound file. fileKindOfBytes tries the most certain evidence first: ZIP, fixed
 * signatures, the tar mark, then XML and plain text, which rest on a scan of the whole head.
 * zipKind and xmlKind look further inside their containers. compoundFileKind works separately, on
 * names alone. An empty string means that nothing matched.
 */
#include "host/driver/file_kind.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace sdc::host {

namespace {

bool startsWith(std::string_view bytes, std::string_view prefix) {
    // substr stops at the end of the data, so input shorter than the prefix compares unequal.
    return bytes.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view bytes, std::string_view part) {
    return bytes.find(part) != std::string_view::npos;
}

struct Signature {
    // Patterns that contain a NUL are given with their length, since a view made from a plain
    // literal would end at the first NUL. The xz literal is split because the hex escape would
    // otherwise take in the 7 that follows it.
    std::string_view bytes;
    const char* kind;
};

// First bytes that say what a file is. "PK" archives and XML are looked into.
const Signature kSignatures[] = {
    {"%PDF-", "a PDF document"},
    {"{\\rtf", "an RTF document"},
    {"\x1f\x8b", "a gzip-compressed file"},
    {"BZh", "a bzip2-compressed file"},
    {{"\xfd" "7zXZ\0", 6}, "an xz-compressed file"},
    {"7z\xbc\xaf\x27\x1c", "a 7-Zip archive"},
    {"Rar!\x1a\x07", "a RAR archive"},
    {"\x89PNG\r\n\x1a\n", "a PNG image"},
    {"\xff\xd8\xff", "a JPEG image"},
    {"GIF87a", "a GIF image"},
    {"GIF89a", "a GIF image"},
    // The BOF record an Excel 2, 3 or 4 worksheet begins with.
    {{"\x09\x00\x04\x00", 4}, "an Excel 2 worksheet (.xls)"},
    {{"\x09\x02\x06\x00", 4}, "an Excel 3 worksheet (.xls)"},
    {{"\x09\x04\x06\x00", 4}, "an Excel 4 worksheet (.xls)"},
    // Lotus 1-2-3's BOF record and its version.
    {{"\x00\x00\x02\x00\x04\x04", 6}, "a Lotus 1-2-3 worksheet (.wks)"},
    {{"\x00\x00\x02\x00\x06\x04", 6}, "a Lotus 1-2-3 worksheet (.wk1)"},
};

// A ZIP archive's entry names, from the local headers among the first bytes.
std::vector<std::string_view> zipEntryNames(std::string_view head) {
    // The names are views into head and hold only as long as its bytes do.
    std::vector<std::string_view> names;
    // A local header has 30 fixed bytes before its name. The entry's data size is not read, so the
    // search for the next header resumes just after this signature.
    for (size_t at = head.find("PK\x03\x04"); at != std::string_view::npos && at + 30 <= head.size();
         at = head.find("PK\x03\x04", at + 4)) {
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(head[at + i]); };
        // The length is little-endian: bytes 0x13 0x00 give 19, the length of
        // "[Content_Types].xml". The cast in byte keeps values from 0x80 up from turning negative.
        const size_t length = byte(26) | byte(27) << 8;
        // A name cut off by the end of the head is dropped, and the names found before it are
        // kept.
        if (at + 30 + length > head.size()) break;
        names.push_back(head.substr(at + 30, length));
    }
    return names;
}

std::string zipKind(std::string_view head) {
    const std::vector<std::string_view> names = zipEntryNames(head);
    auto has = [&](std::string_view prefix) {
        return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return startsWith(n, prefix); });
    };
    // An OpenDocument file's first entry, stored as it is, names its type.
    if (!names.empty() && names[0] == "mimetype") {
        // The exact types are tested before the bare "opendocument." further down, which would
        // match spreadsheets and texts as well.
        if (contains(head, "application/vnd.oasis.opendocument.spreadsheet"))
            return "a ZIP archive (an OpenDocument spreadsheet, .ods)";
        if (contains(head, "application/vnd.oasis.opendocument.text"))
            return "a ZIP archive (an OpenDocument text, .odt)";
        if (contains(head, "application/vnd.sun.xml.calc"))
            return "a ZIP archive (an OpenOffice.org 1 spreadsheet, .sxc)";
        if (contains(head, "application/vnd.oasis.opendocument."))
            return "a ZIP archive (an OpenDocument file)";
    }
    // Also reached when a mimetype entry names none of the types above. The folder prefixes tell
    // the Office formats apart.
    if (has("xl/")) return "a ZIP archive (an Excel workbook, .xlsx)";
    if (has("word/")) return "a ZIP archive (a Word document, .docx)";
    if (has("ppt/")) return "a ZIP archive (a PowerPoint presentation, .pptx)";
    // This entry is common to the Office formats, so without a telling folder in the head the
    // answer stays a guess.
    if (has("[Content_Types].xml")) return "a ZIP archive (perhaps an Excel workbook, .xlsx)";
    return "a ZIP archive (perhaps XLSX or ODS)";
}

std::string xmlKind(std::string_view head) {
    // HTML tags may be in either case, so they are sought in a lowered copy of at most 4096 bytes.
    // The XML markers below are matched as written, in the whole head.
    std::string lower(head.substr(0, 4096));
    // Taking unsigned char matters: tolower is undefined for negative values other than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Tested before the XML kinds, because an XHTML page can begin with an XML declaration too.
    if (contains(lower, "<html") || contains(lower, "<!doctype html")) return "an HTML page";
    if (contains(head, "urn:schemas-microsoft-com:office:spreadsheet")) return "an Excel 2003 XML spreadsheet";
    if (contains(head, "<office:document")) return "a flat OpenDocument file (.fods)";
    return "an XML file";
}

// Printable UTF-8 throughout (a character the head cut at its end aside).
bool isText(std::string_view head) {
    for (size_t i = 0; i < head.size();) {
        const unsigned char c = static_cast<unsigned char>(head[i]);
        if (c < 0x80) {
            // Tab, line feed, carriage return and form feed are the control characters allowed; a
            // NUL, for one, makes the data binary.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
            if (c == 0x7f) return false;
            ++i;
            continue;
        }
        const size_t length = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
        // A byte from 0x80 to 0xc1 cannot begin a character, so it ends the scan.
        if (length == 0) return false;
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= head.size()) return true; // cut by the head's end
            // This turns away much Latin-1 text: 0xe9 followed by a space asks for two
            // continuation bytes, and 0x20 is not one.
            if ((static_cast<unsigned char>(head[i + k]) & 0xc0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

} // namespace

std::string fileKindOfBytes(const unsigned char* head, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(head), size);
    // The second mark is the end record, with which an archive without entries begins; zipKind
    // then gives its general answer.
    if (startsWith(bytes, "PK\x03\x04") || startsWith(bytes, "PK\x05\x06")) return zipKind(bytes);
    for (const Signature& s : kSignatures)
        if (startsWith(bytes, s.bytes)) return s.kind;
    // The tar mark sits at offset 257, not at the start. The size test comes first because substr
    // throws when its offset lies past the end.
    if (bytes.size() >= 262 && bytes.substr(257, 5) == "ustar") return "a tar archive";
    std::string_view text = bytes;
    // A byte order mark would otherwise hide the "<" from the test for the first visible
    // character.
    if (startsWith(text, "\xef\xbb\xbf")) text.remove_prefix(3);
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '<' && isText(text)) return xmlKind(text);
    if (!text.empty() && isText(text)) {
        // Only the first line is searched for separators: "a;b" followed by other lines counts as
        // perhaps CSV. Without a newline the whole text is that line.
        const std::string_view line = text.substr(0, text.find('\n'));
        return contains(line, ",") || contains(line, ";") || contains(line, "\t") ? "a text file (perhaps CSV)"
                                                                                   : "a text file";
    }
    // Empty input ends here too, as does binary data without a known signature.
    return {};
}

std::string compoundFileKind(const std::vector<std::string>& rootStreams) {
    auto has = [&](std::string_view name) {
        // Names must match in full and in case, so "Workbook" does not satisfy the test for
        // "Book".
        return std::find(rootStreams.begin(), rootStreams.end(), name) != rootStreams.end();
    };
    auto hasPrefix = [&](std::string_view prefix) {
        return std::any_of(rootStreams.begin(), rootStreams.end(),
                           [&](const std::string& n) { return startsWith(n, prefix); });
    };
    // The order decides when several names are present: a file with both "Workbook" and "Book" is
    // reported as the 97-2003 kind.
    if (has("EncryptedPackage")) return "an encrypted Office document (a password-protected .xlsx, .docx or .pptx)";
    if (has("Workbook")) return "an Excel 97-2003 workbook (.xls)";
    if (has("Book")) return "an Excel 5.0/95 workbook (.xls)";
    if (has("WordDocument")) return "a Word 97-2003 document (.doc)";
    if (has("PowerPoint Document")) return "a PowerPoint 97-2003 presentation (.ppt)";
    if (has("VisioDocument")) return "a Visio drawing (.vsd)";
    if (has("StarWriterDocument")) return "a StarOffice Writer document (.sdw)";
    if (has("StarDrawDocument3") || has("StarDrawDocument")) return "a StarOffice Draw or Impress document";
    if (has("StarChartDocument")) return "a StarOffice Chart document (.sds)";
    // Only the beginning of these names is fixed, hence the prefix test.
    if (hasPrefix("__substg1.0_")) return "an Outlook message (.msg)";
    return {};
}

} // namespace sdc::host
