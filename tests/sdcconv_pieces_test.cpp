// The converter's parts on their own: names made from sheet names, CSV and
// JSON text, outputs that appear whole or not at all.
#include "atomic_file.h"
#include "csv_writer.h"
#include "file_naming.h"
#include "json_writer.h"
#include "temporary_owner.h"

#include "host/driver/driver.h"
#include "host/sinks/grid_sink.h"
#include "host/streams/memory_storage.h"
#include "sdc/fixtures/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace sdc::conv;
namespace fs = std::filesystem;

// Checks the converter's parts from the inside out: names first, then the CSV and JSON text, then
// the files that hold it. CSV cases build a sheet either from a fixture document run through the
// filter or straight from output calls; both ways end in csvFileOf, which writes a real file and
// reads it back. File tests count directory entries, so a leftover temporary file shows up. This
// helper empties the directory first and puts the process id in its name, so that runs side by
// side stay apart.
fs::path freshDirectory(const std::string& what) {
    const fs::path dir = fs::path(testing::TempDir()) / ("sdcconv-" + what + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Separators, control characters and bytes that are not UTF-8 become underscores, and so does a
// dot at the start or right after a kept dot. In "../../etc/passwd" the first dot turns into "_",
// the second stays, the slash becomes "_", the third dot stays and the fourth is replaced. Spaces
// at both ends and dots at the end are dropped; the fallback name is used if nothing remains.
TEST(FileNaming, HostileSheetNamesBecomeSafeComponents) {
    const struct {
        const char* name;
        const char* safe;
    } cases[] = {
        {"Budget 2003", "Budget 2003"},
        {"a/b", "a_b"},
        {"back\\slash", "back_slash"},
        {"..", "_"},
        {".", "_"},
        {"../../etc/passwd", "_._.__etc_passwd"},
        {"\x80/\xC3", "___"}, // not UTF-8
        {".hidden", "_hidden"},
        {"a..b", "a._b"},
        {"trailing. . ", "trailing"},
        {"  lead", "lead"},
        {"", "sheet"},
        {"   ", "sheet"},
        {"ctl\x01\x1f\x7f", "ctl___"},
        {"c1 \xC2\x85 control", "c1 _ control"},
        {"a:b*c?d<e>f|g\"h", "a_b_c_d_e_f_g_h"},
        {"Käse €", "Käse €"},
    };
    for (const auto& c : cases) EXPECT_EQ(safeFileComponent(c.name, "sheet"), c.safe) << c.name;
}

TEST(FileNaming, SafeComponentsStayShortAndWhole) {
    const std::string longName(300, 'x');
    EXPECT_EQ(safeFileComponent(longName, "s").size(), 120u);
    // Cut before a character, never inside one.
    std::string umlauts;
    for (int i = 0; i < 100; ++i) umlauts += "ä";
    // The limit counts bytes, not characters: the 100 letters take 200 bytes, and 60 of them fill
    // the 120.
    const std::string cut = safeFileComponent(umlauts, "s");
    EXPECT_EQ(cut.size(), 120u);
    EXPECT_EQ(cut, umlauts.substr(0, 120));
}

TEST(FileNaming, AnyNameStaysInsideItsDirectory) {
    // Every byte pair and some paths: no result is empty, has a separator,
    // is "." or "..", starts with a dot or holds a control character.
    std::vector<std::string> names = {"/", "//", "/..", "../", "..\\..", "...", ". .", "\0x"};
    // Pairs each of the 256 byte values with five second bytes that matter to the rules, 1280
    // names in all.
    for (int a = 0; a < 256; ++a)
        for (int b : {0, int('.'), int('/'), int('a'), 0x80})
            names.push_back(std::string(1, static_cast<char>(a)) + static_cast<char>(b));
    for (const std::string& name : names) {
        const std::string safe = safeFileComponent(name, "sheet");
        SCOPED_TRACE(safe);
        ASSERT_FALSE(safe.empty());
        EXPECT_EQ(safe.find('/'), std::string::npos);
        EXPECT_EQ(safe.find('\\'), std::string::npos);
        EXPECT_EQ(safe.find(".."), std::string::npos);
        EXPECT_NE(safe[0], '.');
        for (char c : safe) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
        // Holds only if the path library, too, sees the result as a single component.
        EXPECT_EQ(fs::path(safe).filename().string(), safe);
    }
}

TEST(FileNaming, RegistryGivesEachNameOnceWhateverTheCase) {
    NameRegistry names;
    EXPECT_EQ(names.claim("doc-dup", "csv"), "doc-dup.csv");
    EXPECT_EQ(names.claim("doc-dup", "csv"), "doc-dup-2.csv");
    // Names that differ only in case share one count, since some file systems would treat them as
    // one file. The spelling asked for is kept, but the suffix is already 3.
    EXPECT_EQ(names.claim("doc-DUP", "csv"), "doc-DUP-3.csv");
    // The second claim above took "doc-dup-2.csv", so a sheet really called that has to get a
    // suffix of its own.
    EXPECT_EQ(names.claim("doc-dup-2", "csv"), "doc-dup-2-2.csv");
    // The extension belongs to the name, so another extension starts afresh.
    EXPECT_EQ(names.claim("doc-dup", "tsv"), "doc-dup.tsv");
    EXPECT_EQ(names.claim("Ärger", "csv"), "Ärger.csv");
    EXPECT_EQ(names.claim("ärger", "csv"), "ärger-2.csv");
    // A suffix some other name took already is passed over.
    EXPECT_EQ(names.claim("x-2", "csv"), "x-2.csv");
    EXPECT_EQ(names.claim("x", "csv"), "x.csv");
    EXPECT_EQ(names.claim("x", "csv"), "x-3.csv");
    // Each name counts on from its last suffix: the 65,534th of one name.
    std::string last;
    // Trying suffixes from 2 again on each claim would take some two billion attempts here, so a
    // registry that does not remember where it stopped shows up as a very slow test.
    for (int i = 0; i < 65534; ++i) last = names.claim("many", "csv");
    EXPECT_EQ(last, "many-65534.csv");
    XlsxSheetNames sheets;
    for (int i = 0; i < 65534; ++i) last = sheets.make("Same", uint32_t(i + 1));
    EXPECT_EQ(last, "Same (65534)");
}

TEST(FileNaming, RegistryAcrossThreads) {
    NameRegistry names;
    std::vector<std::string> got(8 * 50);
    {
        // The threads join when this vector goes out of scope, which must happen before the
        // results are compared. Each thread writes only its own 50 elements, so got needs no lock.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 50; ++i) got[t * 50 + i] = names.claim("same", "csv");
            });
    }
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size());
}

// A sheet name may have 31 characters, suffix included: " (2)" takes four, so 27 of the long name
// remain. Characters are counted, not bytes, as the row of umlauts shows. Names left empty are
// called after the sheet's number, and a later sheet truly named "Sheet7" then has to give way.
// "History" is reserved by Excel.
TEST(FileNaming, XlsxSheetNames) {
    XlsxSheetNames names;
    const struct {
        const char* name;
        const char* valid;
    } cases[] = {
        {"Budget", "Budget"},
        {"budget", "budget (2)"},
        {"BUDGET", "BUDGET (3)"},
        {"a/b[c]:d*e?f\\g", "a_b_c__d_e_f_g"},
        {"'quoted'", "quoted"},
        {"''", "Sheet6"},
        {"", "Sheet7"},
        {"   ", "Sheet8"},
        {"History", "History_"},
        {"0123456789012345678901234567890123456789", "0123456789012345678901234567890"},
        {"0123456789012345678901234567890XYZ", "012345678901234567890123456 (2)"},
        {"ÄÖÜäöüÄÖÜäöüÄÖÜäöüÄÖÜäöüÄÖÜäöüÄÖÜ", "ÄÖÜäöüÄÖÜäöüÄÖÜäöüÄÖÜäöüÄÖÜäöüÄ"},
        {"tab\there", "tab_here"},
        {"Sheet7", "Sheet7 (2)"},
        {"abc'", "abc"},
        {"ABC", "ABC (2)"},
    };
    uint32_t number = 1;
    for (const auto& c : cases) EXPECT_EQ(names.make(c.name, number++), c.valid) << c.name;
}

// ---- CSV and JSON text -------------------------------------------------------

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(JsonText, Escapes) {
    // The input is a std::string because one case holds a zero byte and needs its length given.
    // JSON demands escapes only for quotes, backslashes and codes below 0x20, so the slash and
    // 0x7F pass unchanged.
    const struct {
        std::string in;
        const char* out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"line\nfeed\ttab\rcr", "\"line\\nfeed\\ttab\\rcr\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
        {"Käse €", "\"Käse €\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        std::string out;
        appendJsonString(out, c.in);
        EXPECT_EQ(out, c.out);
    }
}

// A sheet written as CSV to a file in a fresh directory, read back.
std::string csvFileOf(const sdc::host::Sheet& sheet, const CsvOptions& options, const std::string& directory) {
    const fs::path path = freshDirectory(directory) / "sheet.csv";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (!file) return {};
    {
        // The inner block ends the buffer's life before the file under it is closed. The flush is
        // checked because a failed write is reported there.
        OutputBuffer out(file);
        sdc::host::MemoryBudget unlimited;
        writeCsvSheet(out, sheet, options, sdc::host::kDefaultDateBase, unlimited);
        EXPECT_TRUE(out.flush());
    }
    std::fclose(file);
    return readFile(path);
}

// The CSV of a sheet built with the fixture builder, read through the filter.
// Options by the fields a case sets, the others as they default.
CsvOptions csvWith(char delimiter, bool crlf = false, unsigned sheetThreads = 1) {
    CsvOptions options;
    options.delimiter = delimiter;
    options.crlf = crlf;
    options.sheetThreads = sheetThreads;
    return options;
}

std::string csvOf(const sdc::fixtures::Document& doc, CsvOptions options) {
    struct Keep : sdc::host::DocumentReceiver {
        sdc::host::Sheet sheet;
        bool have = false;
        // Swapping takes the cells over without copying them. Only the first sheet is kept; later
        // ones are left alone.
        void sheetDone(sdc::host::Sheet& s) override {
            if (!have) sheet.swap(s);
            have = true;
        }
    } keep;
    const sdc::host::FilterLibrary filter(SDC_FILTER_PATH);
    sdc::host::MemoryStorage storage(doc.streams());
    sdc::host::GridSink sink(sdc::host::CharacterSet::windows1252(), keep);
    sdc::host::runDocument(filter, storage.handle(), sink);
    EXPECT_TRUE(keep.have);
    return csvFileOf(keep.sheet, options, "csv");
}

// Whether a field needs quotes depends on the delimiter: "a,b" is quoted in the first run and bare
// in the second, "semi;colon" the other way round. Spaces at the ends call for no quotes, and
// short rows are filled up to the width of the sheet. The crlf option changes the record ends but
// not a line break inside a field.
TEST(CsvText, QuotesOnlyWhereNeeded) {
    sdc::fixtures::Document doc;
    doc.sheet("S")
        .text(0, 0, "plain")
        .text(1, 0, "a,b")
        .text(2, 0, "say \"hi\"")
        .text(3, 0, "two\nlines")
        .text(4, 0, "tab\there")
        .text(5, 0, "semi;colon")
        .number(0, 1, 0.1)
        .formulaNumber(1, 1, 37653, sdc::fixtures::kClassDate)
        .text(2, 2, " spaced ");
    EXPECT_EQ(csvOf(doc, {}),
              "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",tab\there,semi;colon\n"
              "0.1,2003-02-01,,,,\n"
              ",, spaced ,,,\n");
    EXPECT_EQ(csvOf(doc, csvWith(';', true)),
              "plain;a,b;\"say \"\"hi\"\"\";\"two\nlines\";tab\there;\"semi;colon\"\r\n"
              "0.1;2003-02-01;;;;\r\n"
              ";; spaced ;;;\r\n");
    EXPECT_EQ(csvOf(doc, csvWith('\t')).substr(0, 52),
              "plain\ta,b\t\"say \"\"hi\"\"\"\t\"two\nlines\"\t\"tab\there\"\tsemi;c");
}

TEST(CsvText, NumbersAndDatesQuotedWhereTheDelimiterIsInThem) {
    // Values are written straight into the output unless the delimiter is
    // a byte their texts may hold: then each is looked at like a text.
    sdc::fixtures::Document doc;
    doc.sheet("S")
        .number(0, 0, -0.25)
        .number(1, 0, 1e100)
        .number(2, 0, 1234.5)
        .formulaNumber(3, 0, 37653.5, sdc::fixtures::kClassDateTime)
        .formulaNumber(4, 0, 0.75, sdc::fixtures::kClassTime)
        .number(5, 0, 7);
    const std::vector<std::string> fields = {"-0.25", "1e+100", "1234.5", "2003-02-01T12:00:00", "18:00:00", "7"};
    for (char delimiter : {',', ';', '.', '-', '+', 'e', ':', 'T', '1', '7', '|'}) {
        SCOPED_TRACE(delimiter);
        std::string expected;
        for (const std::string& field : fields) {
            if (!expected.empty()) expected += delimiter;
            expected += field.find(delimiter) == std::string::npos ? field : "\"" + field + "\"";
        }
        EXPECT_EQ(csvOf(doc, csvWith(delimiter)), expected + "\n");
    }
}

TEST(CsvText, ALargeSheetWrittenOnSeveralThreadsIsTheSameText) {
    // Enough cells for the rows to be shared out; quotes, line breaks, a gap
    // in a column and an empty column, cut into stretches even and uneven.
    sdc::fixtures::Document doc;
    auto& sheet = doc.sheet("Big");
    constexpr uint16_t kRows = 40000;
    for (uint16_t row = 0; row < kRows; ++row) {
        sheet.number(0, row, row * 0.5);
        // Every seventh row has no text here, and column 2 is never filled at all. Row 0 gets the
        // text with a quote, a comma and a line break.
        if (row % 7 != 3) sheet.text(1, row, row % 11 == 0 ? "a,\"b\"\nc" : "t" + std::to_string(row));
        sheet.number(3, row, -double(row));
    }
    const std::string one = csvOf(doc, csvWith(','));
    int64_t breaks = kRows;  // a record each, and the line break inside some texts
    // Counts only texts that are really there: row 66 is a multiple of 11, but 66 % 7 is 3, so it
    // has no text and adds no break.
    for (uint16_t row = 0; row < kRows; ++row) breaks += row % 7 != 3 && row % 11 == 0;
    EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), breaks);
    // The -0 is the negated zero of row 0, which keeps its sign.
    EXPECT_TRUE(one.starts_with("0,\"a,\"\"b\"\"\nc\",,-0\n0.5,t1,,-1\n")) << one.substr(0, 40);
    // The text from one thread, checked above on its own, is the measure for the others. Three
    // threads cannot share 40000 rows evenly.
    for (unsigned threads : {2u, 3u, 4u}) EXPECT_EQ(csvOf(doc, csvWith(',', false, threads)), one) << threads;
}

// A one-column sheet of texts, built from the output calls, as CSV.
std::string csvOfTexts(const std::vector<std::string>& texts, CsvOptions options = {}) {
    struct Keep : sdc::host::DocumentReceiver {
        sdc::host::Sheet sheet;
        void sheetDone(sdc::host::Sheet& s) override { sheet.swap(s); }
    } keep;
    sdc::host::GridSink sink(sdc::host::CharacterSet::windows1252(), keep);
    sink.outSectionType(1, 0, 0);
    // The second value is the number of rows, the third the single column.
    const uint32_t info[3] = {12, static_cast<uint32_t>(texts.size()), 1};
    sink.outTableInfo(info);
    for (const std::string& text : texts) {
        sink.outTextCell(0, 0, 0);
        for (char c : text) {
            // A line break inside a cell is a call of its own, not a character. The cast below
            // keeps bytes from 0x80 up from turning into negative codes.
            if (c == '\n') sink.outBreak(1, 0);
            else sink.outChar(static_cast<unsigned char>(c));
        }
        sink.outSpecialChar(13);
    }
    sink.outBreak(2, 0);
    EXPECT_FALSE(sink.failed());
    return csvFileOf(keep.sheet, options, "csv-texts");
}

TEST(CsvText, EveryTriggerAtEveryPlace) {
    // Fields are looked at eight bytes at a time, then byte by byte: a byte
    // that needs quotes must be seen wherever it stands, and bytes that only
    // differ from one in a bit or two must not be taken for it.
    std::vector<std::string> texts;
    std::string expected;
    // The first four need quotes, the others are near misses: '-' and 0x0C differ from the comma
    // in one bit, 0xAC differs from it only in the top bit, 0x8D likewise from the carriage
    // return, and 'b' differs from the quote in one bit.
    for (char trigger : {',', '"', '\n', '\r', '-', '+', '\x0C', '\xAC', '\x8D', 'b'}) {
        const bool quotes = trigger == ',' || trigger == '"' || trigger == '\n' || trigger == '\r';
        // Up to 20 bytes gives two full groups of eight and a rest of four, so the trigger stands
        // at each place in a group and in the rest.
        for (size_t length = 1; length <= 20; ++length) {
            for (size_t at = 0; at < length; ++at) {
                std::string text(length, 'a');
                text[at] = trigger;
                texts.push_back(text);
                if (!quotes) {
                    // The sink decodes the bytes as Windows-1252, so the expected text must be
                    // decoded too: 0xAC comes out as two bytes of UTF-8.
                    expected += sdc::host::CharacterSet::windows1252().decode(text) + "\n";
                    continue;
                }
                std::string doubled;
                for (char c : text) doubled += c == '"' ? std::string("\"\"") : std::string(1, c);
                expected += "\"" + doubled + "\"\n";
            }
        }
    }
    EXPECT_EQ(csvOfTexts(texts), expected);
}

TEST(CsvText, TsvEscapesEveryTriggerAtEveryPlaceAndNeverQuotes) {
    // One record per line: what would break a line or a field is escaped as
    // the COPY text format has it, the delimiter too when it is not a tab.
    for (char delimiter : {'\t', ';'}) {
        SCOPED_TRACE(delimiter);
        CsvOptions options;
        options.delimiter = delimiter;
        options.escapes = true;
        std::vector<std::string> texts;
        std::string expected;
        for (char trigger : {'\t', '\n', '\r', '\\', ';', '"', ',', '\x0C', 'b'}) {
            // Twelve bytes are enough for one group of eight and a rest of four.
            for (size_t length = 1; length <= 12; ++length) {
                for (size_t at = 0; at < length; ++at) {
                    std::string text(length, 'a');
                    text[at] = trigger;
                    texts.push_back(text);
                    for (char c : text) {
                        switch (c) {
                        case '\t': expected += "\\t"; break;
                        case '\n': expected += "\\n"; break;
                        case '\r': expected += "\\r"; break;
                        case '\\': expected += "\\\\"; break;
                        // The semicolon gets a backslash only in the run where it is the
                        // delimiter. Quotes and commas pass through bare in both runs, as nothing
                        // is quoted in this format.
                        default: expected += c == delimiter ? std::string("\\") + c : std::string(1, c);
                        }
                    }
                    expected += "\n";
                }
            }
        }
        EXPECT_EQ(csvOfTexts(texts, options), expected);
    }
}

TEST(CsvText, FieldsLongerThanTheOutputBuffer) {
    // A field is copied while it is looked at; one longer than the buffer
    // goes another way, and both must quote alike.
    const std::string plain(100000, 'x');
    // The quote comes after 70000 harmless bytes, so the need for quoting is found late, though
    // the opening quote has to stand before all of them. The short field that follows shows that
    // the usual way still works afterwards.
    const std::string quoted = std::string(70000, 'y') + "\"" + std::string(3, 'z');
    EXPECT_EQ(csvOfTexts({plain, quoted, "a,b"}),
              plain + "\n\"" + std::string(70000, 'y') + "\"\"zzz\"\n\"a,b\"\n");
}

// ---- Outputs ------------------------------------------------------------------

std::shared_ptr<const OutputDirectory> opened(const fs::path& dir) {
    // A failed open is recorded with its reason, but the null pointer is still returned.
    std::string error;
    auto directory = OutputDirectory::open(dir, error);
    EXPECT_TRUE(directory) << error;
    return directory;
}

// Hidden files are counted as well, which is what lets the tests notice temporary names.
size_t entries(const fs::path& dir) {
    return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(AtomicFile, AppearsOnlyOnCommit) {
    const fs::path dir = freshDirectory("atomic");
    const fs::path target = dir / "out.csv";
    // Goes through the same steps twice, with the file held open until the commit and with it
    // parked first; the outcome must be the same.
    for (bool parked : {false, true}) {
        fs::remove(target);
        {
            AtomicFile file(opened(dir), "out.csv", Existing::Replace);
            std::fputs(parked ? "parked\n" : "a,b\n", file.file());
            if (parked) file.park();
            EXPECT_FALSE(fs::exists(target));
            file.commit();
        }
        EXPECT_EQ(readFile(target), parked ? "parked\n" : "a,b\n");
        EXPECT_EQ(entries(dir), 1u);
    }
}

TEST(AtomicFile, TakesTheMaskInForce) {
    const fs::path dir = freshDirectory("mask");
    // The mask applies to the whole process, so it is put back below. New files ask for 0666, and
    // 0666 without the bits of 0027 is 0640.
    const mode_t mask = ::umask(0027);
    {
        AtomicFile file(opened(dir), "out.csv", Existing::Replace);
        file.commit();
    }
    ::umask(mask);
    EXPECT_EQ(fs::status(dir / "out.csv").permissions() & fs::perms::all, fs::perms(0640));
}

// Three ways to end without a commit: dropped while open, dropped while parked, and abandoned
// outright. After abandon() a commit has to throw, as there is nothing left to publish.
TEST(AtomicFile, LeavesNothingWhenAbandonedOrDropped) {
    const fs::path dir = freshDirectory("abandon");
    {
        AtomicFile file(opened(dir), "dropped.csv", Existing::Replace);
        std::fputs("partial", file.file());
    }
    {
        AtomicFile file(opened(dir), "parked.csv", Existing::Replace);
        std::fputs("partial", file.file());
        file.park();
    }
    {
        AtomicFile file(opened(dir), "abandoned.csv", Existing::Replace);
        std::fputs("partial", file.file());
        file.abandon();
        EXPECT_THROW(file.commit(), OutputError);
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(AtomicFile, AnExistingFileIsReplacedWholeOrKept) {
    const fs::path dir = freshDirectory("replace");
    const fs::path target = dir / "out.csv";
    for (bool parked : {false, true}) {
        std::ofstream(target) << "old content";
        {
            // With Keep, the clash is reported by the commit, as OutputExists, and not when the
            // file is created.
            AtomicFile file(opened(dir), "out.csv", Existing::Keep);
            std::fputs("new", file.file());
            if (parked) file.park();
            EXPECT_THROW(file.commit(), OutputExists);
        }
        EXPECT_EQ(readFile(target), "old content");
        {
            AtomicFile file(opened(dir), "out.csv", Existing::Replace);
            std::fputs("new", file.file());
            if (parked) file.park();
            // Until the commit a reader still finds the old file, complete.
            EXPECT_EQ(readFile(target), "old content");
            file.commit();
        }
        EXPECT_EQ(readFile(target), "new");
        EXPECT_EQ(entries(dir), 1u);
    }
}

// A FIFO in an output folder whose names the program chose is refused
// without being opened (opening it would wait for a reader); one the user
// named is written into.
TEST(AtomicFile, AFifoInAnOutputFolderIsRefusedNeverOpened) {
    const fs::path dir = freshDirectory("fifo");
    ASSERT_EQ(::mkfifo((dir / "out.csv").c_str(), 0666), 0);
    std::string error;
    const auto folder = OutputDirectory::open(dir, error, SpecialFiles::Refused);
    ASSERT_TRUE(folder) << error;
    for (bool parked : {false, true}) {
        AtomicFile file(folder, "out.csv", Existing::Replace);
        std::fputs("a,b\n", file.file());
        if (parked) file.park();
        try {
            file.commit();
            ADD_FAILURE() << "committed into a FIFO";
        } catch (const OutputError& e) {
            EXPECT_NE(std::string(e.what()).find("it is a FIFO (named pipe), not a file"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(folder->checkNotSpecial("out.csv"), OutputError);
    EXPECT_NO_THROW(folder->checkNotSpecial("absent.csv"));
    EXPECT_EQ(entries(dir), 1u); // the FIFO alone: nothing of ours is left
    EXPECT_NO_THROW(opened(dir)->checkNotSpecial("out.csv"));
}

TEST(AtomicFile, ANameAtTheLimitStillGetsATemporaryName) {
    const fs::path dir = freshDirectory("long");
    // Linux file systems commonly allow 255 bytes for a name, so a temporary name made by adding
    // to this one would be refused.
    const std::string name = std::string(251, 'n') + ".csv"; // 255 bytes
    AtomicFile file(opened(dir), name, Existing::Replace);
    std::fputs("x", file.file());
    file.park(); // the parked file has a hidden name of its own
    file.commit();
    EXPECT_EQ(readFile(dir / name), "x");
}

// ---- What killed runs leave ---------------------------------------------------

std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) found.insert(entry.path().filename().string());
    return found;
}

void touch(const fs::path& path, const std::string& text = "x") {
    std::ofstream(path) << text;
}

// A parked file's hidden name says whose it is, and the owner's lock file
// stands beside it for as long as it has a name.
TEST(TemporaryOwner, ParkedFilesNameTheirOwnerWhoseLockStandsBeside) {
    const fs::path dir = freshDirectory("owner");
    const std::string lock = ".sdcconv-" + temporaryOwner() + ".lock";
    {
        AtomicFile file(opened(dir), "out.csv", Existing::Replace);
        std::fputs("a\n", file.file());
        file.park();
        const auto seen = names(dir);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_TRUE(seen.count(lock));
        const std::string parked = *seen.begin() == lock ? *seen.rbegin() : *seen.begin();
        EXPECT_EQ(parked.rfind(".out.csv.part-" + temporaryOwner() + "-", 0), 0u) << parked;
        EXPECT_FALSE(removeAbandoned(opened(dir)->fd()).any()); // our own: never judged
        file.commit();
    }
    EXPECT_EQ(names(dir), std::set<std::string>{"out.csv"}); // the lock goes with the last temporary
    const std::string longName = std::string(251, 'n') + ".csv";
    const std::string temporary = temporaryName(longName, 255, ".journal");
    EXPECT_LE(temporary.size(), 255u);
    EXPECT_NE(temporary.find(".part-" + temporaryOwner() + "-"), std::string::npos);
}

// Only what an owner that has ended left goes: one whose lock file is gone or
// can be locked. One whose lock is held, names not of this form and visible
// files stay; a journal's files go only while they are the files it lists.
TEST(TemporaryOwner, OnlyWhatEndedRunsLeftIsRemoved) {
    const fs::path dir = freshDirectory("abandoned");
    // A start time in base 36 may hold the letters t and r.
    const std::string gone = "p4000000t1zrabcd", stale = "p4000001tr2trwxyz", running = "p4000002t3r0a1b";
    touch(dir / (".a.csv.part-" + gone + "-Q1w2E3"));          // no lock file: its run ended
    touch(dir / (".sdcconv-" + stale + ".lock"));              // a lock file no one holds
    touch(dir / (".b.csv.part-" + stale + "-R4t5Y6"));
    touch(dir / (".sdcconv-" + running + ".lock"));            // held below
    touch(dir / (".c.csv.part-" + running + "-U7i8O9"));
    touch(dir / ".d.csv.part-AbCdEf");                          // no owner in the name
    touch(dir / ".e.csv.part-p1t1r1234");                       // no random letters after the owner
    touch(dir / "f.csv");
    // The journal of a document being put in place: g.csv is the file it
    // lists; h.csv was replaced since (another inode).
    touch(dir / "g.csv", "g");
    touch(dir / "h.csv", "h");
    auto line = [&](const std::string& name, int inodeChange) {
        struct stat st {};
        ::stat((dir / name).c_str(), &st);
        return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino + inodeChange) + " " +
               std::to_string(st.st_size) + " " + std::to_string(name.size()) + " " + name + "\n";
    };
    touch(dir / (".doc.part-" + gone + "-J0u1R2.journal"), line("g.csv", 0) + line("h.csv", 1));

    const int held = ::open((dir / (".sdcconv-" + running + ".lock")).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const Abandoned removed = removeAbandoned(opened(dir)->fd());
    EXPECT_EQ(removed.temporaries, 4u); // two temporaries, a journal, a lock file
    EXPECT_EQ(removed.unfinished, 1u);
    EXPECT_EQ(names(dir), (std::set<std::string>{".sdcconv-" + running + ".lock", ".c.csv.part-" + running + "-U7i8O9",
                                                 ".d.csv.part-AbCdEf", ".e.csv.part-p1t1r1234", "f.csv", "h.csv"}));
    EXPECT_EQ(abandonedText(removed, "out"), "removed 4 temporary files and 1 file of documents whose conversion was "
                                             "stopped before all of their files were in place, left in out by runs "
                                             "that ended unfinished");
    ::close(held); // the run ends: what it left goes next time
    EXPECT_EQ(removeAbandoned(opened(dir)->fd()).temporaries, 2u);
    EXPECT_EQ(abandonedText({}, "out"), "");
}

// A killed run's journal whose files replaced earlier ones: each earlier file
// is put back where its replacement is still in place, its second name goes
// where it was not replaced yet, and a file that replaced none goes.
TEST(TemporaryOwner, WhatAKilledRunReplacedIsPutBack) {
    const fs::path dir = freshDirectory("put-back");
    const std::string gone = "p4000005t1rcdef";
    touch(dir / "a.csv", "new a");                          // replaced an earlier a.csv
    touch(dir / (".a.csv.part-" + gone + "-Aa1Aa1.previous"), "earlier a");
    touch(dir / "b.csv", "earlier b");                      // not replaced yet: the same file twice
    ASSERT_EQ(::link((dir / "b.csv").c_str(), (dir / (".b.csv.part-" + gone + "-Bb2Bb2.previous")).c_str()), 0);
    touch(dir / "c.csv", "new c");                          // a sheet the earlier run did not have
    auto line = [&](const std::string& name, const std::string& previous) {
        struct stat st {};
        ::stat((dir / name).c_str(), &st);
        std::string text = std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
                           std::to_string(st.st_size) + " " + std::to_string(name.size()) + " " + name;
        if (!previous.empty()) text += " " + std::to_string(previous.size()) + " " + previous;
        return text + "\n";
    };
    // b.csv is listed as its replacement would be: another inode, so not ours.
    std::string journal = line("a.csv", ".a.csv.part-" + gone + "-Aa1Aa1.previous") + line("c.csv", "");
    const std::string previousOfB = ".b.csv.part-" + gone + "-Bb2Bb2.previous";
    journal += "1 2 3 5 b.csv " + std::to_string(previousOfB.size()) + " " + previousOfB + "\n";
    touch(dir / (".doc.part-" + gone + "-Jj3Jj3.journal"), journal);

    const Abandoned removed = removeAbandoned(opened(dir)->fd());
    EXPECT_EQ(names(dir), (std::set<std::string>{"a.csv", "b.csv"}));
    EXPECT_EQ(readFile(dir / "a.csv"), "earlier a");
    EXPECT_EQ(readFile(dir / "b.csv"), "earlier b");
    EXPECT_EQ(fs::hard_link_count(dir / "b.csv"), 1u);
    EXPECT_EQ(removed.unfinished, 2u);
    EXPECT_EQ(removed.restored, 1u);
    EXPECT_NE(abandonedText(removed, "out").find("2 files of documents whose conversion was stopped before all of "
                                                 "their files were in place (1 earlier file put back)"),
              std::string::npos);
}

// A FIFO, a socket or a directory planted at the name of an ended run's lock
// file or journal is never opened for reading (a FIFO would hold every run
// into the folder forever) and is left where it is, with what it would cover.
TEST(TemporaryOwner, SpecialFilesAtALockOrJournalNameAreLeftAlone) {
    const fs::path dir = freshDirectory("planted");
    const std::string lockless = "p4000003t1rabcd", locked = "p4000004t1rbcde";
    ASSERT_EQ(::mkfifo((dir / (".x.csv.part-" + lockless + "-AbCdEf.journal")).c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / (".sdcconv-" + locked + ".lock")).c_str(), 0600), 0);
    touch(dir / (".y.csv.part-" + locked + "-GhIjKl"));
    fs::create_directory(dir / (".z.part-" + lockless + "-MnOpQr.journal"));
    const auto before = names(dir);
    ::alarm(20); // a hang ends the test run instead of holding it
    const Abandoned removed = removeAbandoned(opened(dir)->fd());
    ::alarm(0);
    EXPECT_FALSE(removed.any());
    EXPECT_EQ(names(dir), before);
}

TEST(AtomicFile, AReplacedTemporaryIsNeverRenamedIntoPlace) {
    // Someone swaps the parked file's hidden name for a link to a file of
    // theirs: the link must not become the output.
    const fs::path dir = freshDirectory("swap");
    std::ofstream(dir / "victim") << "precious";
    AtomicFile file(opened(dir), "out.csv", Existing::Replace);
    std::fputs("ours", file.file());
    file.park();
    // The parked file is found by the ".part-" in its name; a change to that naming must be made
    // here too, or nothing gets swapped and the commit below succeeds.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".part-") != std::string::npos) {
            fs::remove(entry.path());
            fs::create_symlink(dir / "victim", entry.path());
        }
    EXPECT_THROW(file.commit(), OutputError);
    // symlink_status does not follow links, so a link left under the output's name would be
    // noticed even if it led nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out.csv")));
    EXPECT_EQ(readFile(dir / "victim"), "precious");
}

TEST(AtomicFile, AReplacedDirectoryFailsTheOutput) {
    const fs::path dir = freshDirectory("moved");
    const fs::path elsewhere = freshDirectory("elsewhere");
    AtomicFile file(opened(dir / ""), "out.csv", Existing::Replace);
    std::fputs("x", file.file());
    // The directory opened above moves away and a link takes over its path. A commit through the
    // path would land in the other directory, one through the open directory in the moved one;
    // both must stay empty.
    fs::rename(dir, dir.string() + "-gone");
    fs::create_directory_symlink(elsewhere, dir);
    EXPECT_THROW(file.commit(), OutputError);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(fs::is_empty(dir.string() + "-gone"));
}

TEST(AtomicFile, FailuresSayWhichFile) {
    const fs::path dir = freshDirectory("fail");
    std::string error;
    EXPECT_FALSE(OutputDirectory::open(dir / "missing", error));
    EXPECT_EQ(error, "No such file or directory");
    // A directory in the way of the rename.
    fs::create_directory(dir / "taken.csv");
    // A directory with something in it cannot be replaced by a rename, so the commit is bound to
    // fail.
    fs::create_directory(dir / "taken.csv" / "inside");
    AtomicFile file(opened(dir), "taken.csv", Existing::Replace);
    try {
        file.commit();
        FAIL() << "renamed over a directory";
    } catch (const OutputError& e) {
        EXPECT_NE(std::string(e.what()).find("taken.csv"), std::string::npos) << e.what();
    }
    // Only the directory in the way is left: the failed commit has removed its temporary file,
    // although the object is still alive here.
    EXPECT_EQ(entries(dir), 1u);
}

TEST(AtomicFile, AFullDiskIsAnError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    {
        OutputBuffer out(full);
        // Writes to /dev/full fail for lack of space. A million bytes may well run into that
        // during a put, so the error has to be remembered until flush() reports it.
        for (int i = 0; i < 100000; ++i) out.put("0123456789");
        EXPECT_FALSE(out.flush());
    }
    std::fclose(full);
}

} // namespace
