// The property parts of a workbook put in after the library closed it: on
// archives written and read back by Python's zipfile, an independent
// implementation of the format.
#include "xlsx_package.h"
#include "xlsx_boolean_results.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using sdc::conv::booleanResultMarker;
using sdc::conv::cellReference;
using sdc::conv::editedPart;
using sdc::conv::replacePackageParts;

// Runs the script in a separate Python process and returns what it printed on standard output. The
// tests use it both to build archives and to read them back, so the code under test never judges
// its own output. The process id in the file name keeps test processes running at the same time
// from overwriting each other's script.
std::string runPython(const std::string& script) {
    const std::string path = testing::TempDir() + "/xlsx-package-" + std::to_string(getpid()) + ".py";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before the interpreter opens it.
    std::ofstream(path) << script;
    std::string out;
    if (std::FILE* p = ::popen(("/usr/bin/python3 " + path).c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        // A Python exception or failed assert ends the script with a nonzero status and so fails
        // the calling test. EXPECT is needed here, as the ASSERT macros only work in functions
        // that return void.
        EXPECT_EQ(::pclose(p), 0) << out;
    }
    std::remove(path.c_str());
    return out;
}

// All cases share one expected result: untouched entries keep their order, and the two property
// parts come last in the order passed, whether they were replaced or, as with the missing app
// part, added.
TEST(XlsxPackage, PartsAreReplacedWhereverTheyStand) {
    const struct {
        const char* what;
        const char* names; // a Python list, in archive order
        int padding;       // empty entries added at the front, to need zip64 ends
    } cases[] = {
        {"parts last, as the library writes them", "['a.xml', 'b.xml', 'docProps/core.xml', 'docProps/app.xml']", 0},
        {"parts among others", "['docProps/core.xml', 'a.xml', 'docProps/app.xml', 'b.xml']", 0},
        {"no app part yet", "['a.xml', 'docProps/core.xml', 'b.xml']", 0},
        {"more entries than a 16-bit count holds", "['a.xml', 'docProps/core.xml', 'docProps/app.xml', 'b.xml']",
         70000},
    };
    const std::string path = testing::TempDir() + "/xlsx-package-" + std::to_string(getpid()) + ".zip";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Mode 'w' truncates, so each case starts from a fresh archive at the same path.
        runPython("import zipfile\n"
                  "with zipfile.ZipFile('" + path + "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "    for i in range(" + std::to_string(c.padding) + "):\n"
                  "        z.writestr('pad/%d' % i, '', zipfile.ZIP_STORED)\n"
                  "    for n in " + c.names + ":\n"
                  "        z.writestr(n, ('old ' + n + ' ') * 200)\n");
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        replacePackageParts(fd, {{"docProps/core.xml", "<core>new</core>"}, {"docProps/app.xml", "<app>new</app>"}});
        ::close(fd);
        // testzip() reads each entry and checks its CRC, returning None when all match. The
        // padding entries are only counted, to show that none was lost.
        const std::string seen = runPython(
            "import zipfile\n"
            "z = zipfile.ZipFile('" + path + "')\n"
            "print(z.testzip())\n"
            "names = [i.filename for i in z.infolist() if not i.filename.startswith('pad/')]\n"
            "print(len(z.infolist()) - len(names))\n"
            "for n in names: print(n, z.read(n)[:20].decode())\n");
        std::string expected = "None\n" + std::to_string(c.padding) + "\n";
        // The 20 bytes read are two repeats of the 10-character "old a.xml ", hence the space
        // before the newline. The new property parts are shorter than 20 bytes and appear whole.
        expected += "a.xml old a.xml old a.xml \nb.xml old b.xml old b.xml \n";
        expected += "docProps/core.xml <core>new</core>\ndocProps/app.xml <app>new</app>\n";
        EXPECT_EQ(seen, expected);
    }
    std::remove(path.c_str());
}

TEST(XlsxPackage, WhatIsNoArchiveIsSaid) {
    const std::string path = testing::TempDir() + "/xlsx-package-bad-" + std::to_string(getpid());
    // An empty file, 100 bytes with no zip signature, and an end-of-directory signature followed
    // by 30 bytes of 0xFF, so that its counts, sizes and offsets all hold their highest values.
    for (const std::string& content : {std::string(), std::string(100, 'x'), std::string("PK\x05\x06", 4) + std::string(30, '\xFF')}) {
        std::ofstream(path, std::ios::binary) << content;
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        // A try block rather than EXPECT_THROW, because the message is checked as well as the
        // type.
        try {
            replacePackageParts(fd, {{"docProps/core.xml", "x"}});
            ADD_FAILURE() << "no error for " << content.size() << " bytes";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("cannot be completed"), std::string::npos) << e.what();
        }
        ::close(fd);
    }
    std::remove(path.c_str());
}

// A sheet part of many deflated pieces, edited in the middle of the
// archive: the parts after it move down over its old bytes, so that the
// archive holds no bytes that no entry names.
TEST(XlsxPackage, AnEditedPartTakesThePlaceOfItsOldBytes) {
    const std::string path = testing::TempDir() + "/xlsx-package-edit-" + std::to_string(getpid()) + ".zip";
    const std::string sheet = "xl/worksheets/sheet1.xml";
    // The fixed seed lets the second script rebuild exactly the same XML, apply the expected edit
    // to it and compare all 30000 rows. The random values keep the sheet from deflating to almost
    // nothing.
    const std::string makeSheet =
        "import random\n"
        "random.seed(7)\n"
        "rows = ''.join('<row r=\"%d\"><c r=\"A%d\"><v>%d</v></c><c r=\"E%d\"><f>TRUE()</f><v>1</v></c>"
        "<c r=\"AB%d\" s=\"2\"><v>%f</v></c></row>' % (r, r, random.randrange(10**9), r, r, random.random())"
        " for r in range(1, 30001))\n"
        "xml = '<worksheet><sheetData>' + rows + '</sheetData></worksheet>'\n";
    runPython("import zipfile\n" + makeSheet +
              "with zipfile.ZipFile('" + path + "', 'w', zipfile.ZIP_DEFLATED) as z:\n"
              "    z.writestr('a.xml', 'first ' * 100)\n"
              "    z.writestr('" + sheet + "', xml)\n"
              "    z.writestr('b.xml', 'after ' * 100)\n"
              "    z.writestr('docProps/core.xml', 'old core')\n");
    // One descriptor serves both calls below: editedPart is an argument, so it has finished before
    // replacePackageParts starts to change the archive. The cell positions are zero-based, so
    // {29999, 4} is E30000.
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // E1, E17 (after E16 and E1x, which it must not be taken for), E30000 at the end, given out of order.
    replacePackageParts(fd, {editedPart(fd, sheet, booleanResultMarker({{29999, 4}, {0, 4}, {16, 4}})),
                             {"docProps/core.xml", "<core>new</core>"}});
    ::close(fd);
    // The last loop walks the entries by offset and requires each to start where the previous one
    // ended. A local header is 30 bytes plus the name and extra field, whose 16-bit lengths stand
    // at bytes 26 and 28; for a.xml with no extra field the data starts 35 bytes in. The walk must
    // end exactly at the central directory, which proves there are no gaps.
    const std::string seen = runPython(
        "import zipfile, struct\n" + makeSheet +
        "for r in (1, 17, 30000):\n"
        "    xml = xml.replace('<c r=\"E%d\">' % r, '<c r=\"E%d\" t=\"b\">' % r)\n"
        "z = zipfile.ZipFile('" + path + "')\n"
        "print(z.testzip())\n"
        "print([i.filename for i in z.infolist()])\n"
        "print(z.read('" + sheet + "').decode() == xml, z.read('a.xml') == b'first ' * 100,"
        " z.read('b.xml') == b'after ' * 100)\n"
        "raw = open('" + path + "', 'rb').read()\n"
        "at = 0\n"
        "for i in sorted(z.infolist(), key=lambda i: i.header_offset):\n"
        "    assert i.header_offset == at, (i.filename, i.header_offset, at)\n"
        "    n, x = struct.unpack('<HH', raw[at + 26:at + 30])\n"
        "    at += 30 + n + x + i.compress_size\n"
        "print(at == z.start_dir, z.getinfo('" + sheet + "').compress_type == zipfile.ZIP_DEFLATED)\n");
    EXPECT_EQ(seen, "None\n['a.xml', 'b.xml', '" + sheet + "', 'docProps/core.xml']\nTrue True True\nTrue True\n");
    const int again = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(again, 0);
    // Editing a part the archive does not hold is an error, unlike replacing one, which adds it.
    EXPECT_THROW(editedPart(again, "xl/worksheets/sheet9.xml", booleanResultMarker({})), std::runtime_error);
    ::close(again);
    std::remove(path.c_str());
}

// Column letters count in base 26 without a zero digit: one and two letters cover 26 + 676 = 702
// columns, so index 701 is ZZ and 702 starts AAA. For XFD, 24 * 676 + 6 * 26 + 4 = 16384, which is
// index 16383.
TEST(XlsxBooleanResults, CellReferences) {
    const struct {
        uint32_t row, column;
        const char* reference;
    } cases[] = {{0, 0, "A1"},   {16, 4, "E17"},   {0, 25, "Z1"},   {0, 26, "AA1"},
                 {0, 701, "ZZ1"}, {0, 702, "AAA1"}, {1048575, 16383, "XFD1048576"}};
    for (const auto& c : cases) EXPECT_EQ(cellReference(c.row, c.column), c.reference);
}

// However the part comes in chunks, each cell is marked once, a cell whose
// reference begins another's (E1, E17) is never taken for it, and what is
// not a marked cell passes unchanged.
TEST(XlsxBooleanResults, EachCellMarkedOnceWhereverTheChunksSplit) {
    // E170 stands before E17, so a match on the prefix alone would mark the wrong cell. E1 already
    // has a style attribute, which must survive after the inserted type.
    const std::string in = "<row r=\"1\"><c r=\"E1\" s=\"3\"><f>A</f><v>1</v></c></row>"
                           "<row r=\"17\"><c r=\"E170\"><v>2</v></c><c r=\"E17\"><f>B</f><v>0</v></c></row>";
    const std::string expected = "<row r=\"1\"><c r=\"E1\" t=\"b\" s=\"3\"><f>A</f><v>1</v></c></row>"
                                 "<row r=\"17\"><c r=\"E170\"><v>2</v></c><c r=\"E17\" t=\"b\"><f>B</f><v>0</v></c></row>";
    // Piece sizes run from single bytes to the whole input, so splits fall inside tags, references
    // and attribute values.
    for (size_t piece = 1; piece <= in.size(); ++piece) {
        // A new marker for each piece size, since it carries state from one chunk to the next. The
        // cells are again given out of order.
        auto mark = booleanResultMarker({{16, 4}, {0, 4}});
        std::string out;
        for (size_t at = 0; at < in.size(); at += piece) mark(std::string_view(in).substr(at, piece), out);
        // The empty chunk marks the end of the part, letting the marker write out anything it
        // still holds back.
        mark({}, out);
        EXPECT_EQ(out, expected) << piece;
    }
    auto none = booleanResultMarker({});
    std::string out;
    none(in, out);
    none({}, out);
    EXPECT_EQ(out, in);
}

} // namespace
