// What a file renamed .sdc is instead, from its first bytes or its compound
// file's streams.
#include "host/driver/file_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sdc::host::compoundFileKind;
using sdc::host::fileKindOfBytes;

// A ZIP archive's local header for one entry, with the entry's bytes stored.
std::string zipEntry(const std::string& name, const std::string& data) {
    // The explicit length 10 is needed because the literal holds NUL bytes: without it the string
    // would end after \x14. The parts add up to ZIP's fixed local header of 30 bytes: 10, then 16,
    // 2 and 2. The size fields stay zero even when data follows, so a header does not tell where
    // the next entry starts.
    std::string header("PK\x03\x04\x14\x00\x00\x00\x00\x00", 10);
    header += std::string(16, '\0');                          // time, crc, sizes
    // The length is two bytes, low byte first, with the high byte fixed at zero, so an entry name
    // must stay under 256 bytes. "[Content_Types].xml" has 19 characters and gives 0x13 0x00.
    header += char(name.size()) + std::string(1, '\0');       // name length
    header += std::string(2, '\0');                           // extra length
    return header + name + data;
}

// Pointer and size travel together, so samples with NUL bytes inside arrive whole.
std::string kindOf(const std::string& bytes) {
    return fileKindOfBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Samples with a NUL are built with a length, the others from plain literals. In the first
// workbook sample the telling name, "xl/workbook.xml", is in the second entry, so looking at one
// entry is not enough. An archive with unknown names, or with no entries, still counts as a ZIP
// archive. One literal is split before "e" because the escape \x9f would otherwise take that
// letter in as another hex digit.
TEST(FileKind, FirstBytesSayWhatAFileIs) {
    const struct {
        std::string bytes, kind;
    } cases[] = {
        {zipEntry("[Content_Types].xml", "<Types/>") + zipEntry("xl/workbook.xml", "<workbook/>"),
         "a ZIP archive (an Excel workbook, .xlsx)"},
        {zipEntry("docProps/app.xml", "x") + zipEntry("xl/styles.xml", "y"), "a ZIP archive (an Excel workbook, .xlsx)"},
        {zipEntry("mimetype", "application/vnd.oasis.opendocument.spreadsheet") + zipEntry("content.xml", "<x/>"),
         "a ZIP archive (an OpenDocument spreadsheet, .ods)"},
        {zipEntry("mimetype", "application/vnd.sun.xml.calc"), "a ZIP archive (an OpenOffice.org 1 spreadsheet, .sxc)"},
        {zipEntry("word/document.xml", "<w/>"), "a ZIP archive (a Word document, .docx)"},
        {zipEntry("notes.txt", "hello"), "a ZIP archive (perhaps XLSX or ODS)"},
        {std::string("PK\x05\x06", 4) + std::string(18, '\0'), "a ZIP archive (perhaps XLSX or ODS)"},
        {"%PDF-1.4\n%\xe2\xe3", "a PDF document"},
        {std::string("\x1f\x8b\x08\x00", 4), "a gzip-compressed file"},
        {std::string("\x09\x04\x06\x00\x00\x00\x10\x00", 8), "an Excel 4 worksheet (.xls)"},
        {"<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\">",
         "an Excel 2003 XML spreadsheet"},
        {"\xef\xbb\xbf<!DOCTYPE html><html><body>", "an HTML page"},
        {"Item,Amount\nRent,1250\n", "a text file (perhaps CSV)"},
        {"Gr\xc3\xbc\xc3\x9f" "e\nzwei Zeilen\n", "a text file"},
        {"cut inside a character \xe2\x82", "a text file"},
        // Nothing known: bytes no text holds.
        {std::string("\x00\x01\x02\xff\xfe", 5), ""},
        {"Latin-1 \xfc is no UTF-8", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(kindOf(c.bytes), c.kind);
    }
}

// Only stream names are given, no contents. Names such as "Data" or "\x05SummaryInformation"
// accompany a telling name without changing the answer, and the last case, which has no telling
// name, expects an empty kind.
TEST(FileKind, StreamsSayWhatACompoundFileHolds) {
    const struct {
        std::vector<std::string> streams;
        std::string kind;
    } cases[] = {
        {{"\x05SummaryInformation", "Workbook"}, "an Excel 97-2003 workbook (.xls)"},
        {{"Book"}, "an Excel 5.0/95 workbook (.xls)"},
        {{"WordDocument", "1Table", "Data"}, "a Word 97-2003 document (.doc)"},
        {{"EncryptionInfo", "EncryptedPackage"}, "an encrypted Office document (a password-protected .xlsx, .docx or .pptx)"},
        {{"StarWriterDocument", "SfxDocumentInfo"}, "a StarOffice Writer document (.sdw)"},
        {{"SfxStyleSheets", "Data"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(compoundFileKind(c.streams), c.kind);
    }
}

} // namespace
