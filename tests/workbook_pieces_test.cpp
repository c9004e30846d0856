// The pieces both workbooks are made of: the package writer (parts whole,
// streamed, deflated on helper threads, read back through minizip's own
// reader, which checks every part's CRC), the escaping of texts, the
// reading of number format codes, and the merged areas a workbook keeps.
#include "atomic_file.h"
#include "deflated_spill.h"
#include "merged_areas.h"
#include "number_format_parts.h"
#include "ods_number_styles.h"
#include "output_budget.h"
#include "package_writer.h"
#include "part_stretches.h"
#include "workbook_formulas.h"
#include "xlsx_styles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <unzip.h>

namespace {

using namespace sdc::conv;

// One part as minizip hands it back. content is the inflated bytes, method the ZIP compression
// number (0 stored, 8 deflated), and extraLength the size in bytes of the extra field in the
// part's local header.
struct ReadPart {
    std::string content;
    int method = -1;
    unsigned extraLength = 0;
};

// Every part of the archive in file, in order, inflated and CRC-checked.
std::vector<std::pair<std::string, ReadPart>> readArchive(std::FILE* file) {
    // The archive is opened a second time below, through its path, so bytes still in stdio's
    // buffer would be missing from what that reader sees.
    std::fflush(file);
    // A tmpfile has no name to open. Linux offers each open descriptor under /proc/self/fd, and
    // opening it there gives a separate file position, so reading does not move the one file has.
    const std::string path = "/proc/self/fd/" + std::to_string(fileno(file));
    std::vector<std::pair<std::string, ReadPart>> parts;
    unzFile zip = unzOpen64(path.c_str());
    EXPECT_NE(zip, nullptr);
    // ASSERT macros return without a value and so cannot stand in a function that returns one. The
    // early return keeps the null handle from the calls below, and the caller's check of the part
    // count then fails too.
    if (!zip) return parts;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        // minizip ends the name with a NUL only if it is shorter than the buffer, so part names
        // here must stay under 256 bytes.
        char name[256];
        EXPECT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0), UNZ_OK);
        ReadPart part;
        part.method = int(info.compression_method);
        EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
        char buffer[1 << 16];
        // The read returns 0 at the end of the part and a negative number on an error, and both
        // end the loop. A part broken off by an error shows as short content in the caller's
        // comparison.
        for (int n; (n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0;) part.content.append(buffer, size_t(n));
        // The local header's extra field: none for a part stored whole.
        part.extraLength = unsigned(unzGetLocalExtrafield(zip, nullptr, 0));
        // minizip compares the CRC when the part is closed, and only if it was read to its end, so
        // this has to follow the full read above.
        EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << name << ": its CRC";
        parts.emplace_back(name, std::move(part));
    }
    unzClose(zip);
    return parts;
}

// Text that deflates as markup does, but not to nothing.
std::string markup(size_t bytes, unsigned seed) {
    std::string s;
    unsigned x = seed;
    while (s.size() < bytes) {
        // Unsigned arithmetic wraps, so the sequence is well defined and a seed gives the same
        // text on each run. Different seeds keep the stretches of a test distinguishable.
        x = x * 1103515245 + 12345;
        s += "<c r=\"A" + std::to_string(x % 100000) + "\"><v>" + std::to_string(x >> 7) + "</v></c>";
    }
    // The loop stops at the first whole cell that reaches the size, so the text is cut to exactly
    // the bytes asked for, often in the middle of a tag. For 0 bytes the loop does not run and the
    // text is empty.
    s.resize(bytes);
    return s;
}

TEST(PackageWriter, PartsWholeStreamedAndFromHelpersReadBackWithTheirCrcs) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::string small = "<a>small</a>";
    // Three capacities and a remainder: the buffer has to be emptied several times while the part
    // is open, and the last piece is a partly filled one.
    const std::string streamed = markup(3 * XmlOut::kCapacity + 12345, 1); // outgrows the buffer
    std::vector<std::string> stretches;
    // Sizes differ from stretch to stretch: 70,001 bytes for i = 0, 140,002 for i = 1, up to
    // 490,007 for i = 6. Stretch 3 is empty, so a stretch without bytes must not upset the order
    // or the CRC of the part.
    for (unsigned i = 0; i < 7; ++i) stretches.push_back(markup(i == 3 ? 0 : (i + 1) * 70001, 10 + i));
    {
        PackageWriter package(file, "test.zip", nullptr, Unwritable::Escape);
        package.addStored("mimetype", "application/test");
        package.addPart("small.xml", small, "text/small");
        package.beginPart("fits.xml");
        package.out().put("<fits/>");
        package.endPart();
        package.beginPart("streamed.xml");
        package.out().put(streamed);
        package.endPart();
        package.beginPart("stretches.xml");
        package.out().put("<head>");
        // The callback writes to the XmlOut it is handed, not to package.out(), and only reads the
        // shared vector. Whatever order the stretches are finished in, the part must hold them by
        // index, after the head already written and before the tail.
        writeStretchesAside(package.out(), stretches.size(), 3, [&](size_t i, XmlOut& out) { out.put(stretches[i]); });
        package.out().put("<tail/>");
        package.endPart();
        package.close();
        // parts() lists what was added in the order it was added, the stored part included, so
        // index 1 is small.xml with the media type given to addPart.
        EXPECT_EQ(package.parts().size(), 5u);
        EXPECT_EQ(package.parts()[1].mediaType, "text/small");
    }
    std::string joined = "<head>";
    for (const std::string& s : stretches) joined += s;
    joined += "<tail/>";
    // Read only after the block above has ended, when the package is closed and destroyed and has
    // nothing left to write.
    const auto parts = readArchive(file);
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[0].first, "mimetype");
    // The media type has to be first, stored and without an extra field, so that it can be
    // recognised at a fixed place: 30 bytes of local header and 8 of the name mimetype put its
    // text at offset 38.
    EXPECT_EQ(parts[0].second.method, 0);
    EXPECT_EQ(parts[0].second.extraLength, 0u);
    EXPECT_EQ(parts[0].second.content, "application/test");
    const std::map<std::string, std::string> expected = {
        {"small.xml", small}, {"fits.xml", "<fits/>"}, {"streamed.xml", streamed}, {"stretches.xml", joined}};
    // Starts at 1 because mimetype, checked above, is not in the map. A part under an unexpected
    // name makes at() throw, which fails the test.
    for (size_t i = 1; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].second.method, 8) << parts[i].first;
        // Compared inside EXPECT_TRUE so that a mismatch prints the part's name and not its
        // content: stretches.xml alone is 1,680,037 bytes.
        EXPECT_TRUE(parts[i].second.content == expected.at(parts[i].first)) << parts[i].first;
    }
    std::fclose(file);
}

TEST(ZipArchive, MorePartsThanAPlainEndRecordCountsHaveTheZip64Ones) {
    // 65,537 parts: the plain end record counts 16 bits, so a reader finds
    // the rest only through the ZIP64 end records. A few parts need none.
    for (const uint64_t count : {uint64_t(3), uint64_t(65537)}) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        {
            ZipArchive archive(file, "many.zip", nullptr);
            // Even numbers get an empty part and odd ones a single byte, so parts without content
            // are covered as well, p0 and the last one among them.
            for (uint64_t i = 0; i < count; ++i) archive.addStored("p" + std::to_string(i), i % 2 ? "x" : "");
            archive.close();
        }
        std::fflush(file);
        // The stream's position serves as the archive's size, which relies on the archive leaving
        // the stream at its end after close().
        const long size = std::ftell(file);
        // 42 bytes are the plain end record without a comment (22) and the ZIP64 locator that
        // stands right before it (20). If there is a locator, its signature is therefore the first
        // thing in tail.
        unsigned char tail[42] = {};
        // Besides finding the place, the seek is what C requires between writing to a stream and
        // reading from it.
        ASSERT_EQ(std::fseek(file, size - 42, SEEK_SET), 0);
        ASSERT_EQ(std::fread(tail, 1, sizeof tail, file), sizeof tail);
        const bool locator = tail[0] == 'P' && tail[1] == 'K' && tail[2] == 6 && tail[3] == 7;
        // The bound is 0xFFFF and not 0x10000, because 65,535 in the plain record's 16-bit field
        // is itself the mark that sends a reader to the ZIP64 record.
        EXPECT_EQ(locator, count >= 0xFFFF) << count;
        const std::string path = "/proc/self/fd/" + std::to_string(fileno(file));
        unzFile zip = unzOpen64(path.c_str());
        ASSERT_NE(zip, nullptr);
        unz_global_info64 global{};
        EXPECT_EQ(unzGetGlobalInfo64(zip, &global), UNZ_OK);
        // Cut to 16 bits, 65,537 would read as 1, so a count taken from the plain record alone
        // cannot pass here.
        EXPECT_EQ(global.number_entry, count);
        uint64_t found = 0;
        // The number above is only what an end record states. Walking the directory shows that as
        // many entries can really be read.
        for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) ++found;
        EXPECT_EQ(found, count);
        // The last part is found by name, p2 or p65536. The final argument asks for a
        // case-sensitive comparison.
        EXPECT_EQ(unzLocateFile(zip, ("p" + std::to_string(count - 1)).c_str(), 1), UNZ_OK);
        unzClose(zip);
        std::fclose(file);
    }
}

TEST(PackageWriter, AFailureOnAHelperComesBackAndStopsTheOthers) {
    std::FILE* file = std::tmpfile();
    {
        PackageWriter package(file, "test.zip", nullptr, Unwritable::Escape);
        package.beginPart("stretches.xml");
        // The error has to arrive in the calling thread with its own type, since another type
        // fails the check. The part is then still open and the package is destroyed without
        // endPart() or close(), which its destructor must cope with.
        EXPECT_THROW(writeStretchesAside(package.out(), 50, 4,
                                         [&](size_t i, XmlOut& out) {
                                             // An exception that leaves a thread's function ends
                                             // the whole program, so one thrown here has to be
                                             // caught on the helper and carried over to the
                                             // caller.
                                             if (i == 5) throw OutputError("stretch 5");
                                             out.put(markup(1000, unsigned(i)));
                                         }),
                     OutputError);
    }
    std::fclose(file);
}

TEST(PackageWriter, WritesPastTheOutputBudgetFail) {
    std::FILE* file = std::tmpfile();
    // Declared outside the package's scope, because the package holds a pointer to it and its
    // state is asked for after the package is gone.
    OutputBudget budget(4096);
    // The package's whole life is inside the checked statement, so it does not matter whether
    // put(), endPart() or close() is the call that meets the limit.
    EXPECT_THROW(
        {
            PackageWriter package(file, "test.zip", &budget, Unwritable::Escape);
            package.beginPart("big.xml");
            package.out().put(markup(4 * XmlOut::kCapacity, 3));
            package.endPart();
            package.close();
        },
        OutputError);
    // The budget keeps the fact that it was passed, even after the exception has unwound the
    // package.
    EXPECT_TRUE(budget.exceeded());
    std::fclose(file);
}

// What XmlOut makes of a text, in both ways of writing what XML cannot hold.
std::string escaped(std::string_view text, Unwritable mode, bool attribute = false) {
    std::FILE* file = std::tmpfile();
    std::string out;
    {
        PackageWriter package(file, "test.zip", nullptr, mode);
        package.beginPart("t.xml");
        if (attribute) package.out().attribute(text);
        else package.out().text(text);
        // Taken while the part is still open, when a short text is still held as characters in the
        // buffer. Copied into out because the package ends with this block. Texts given to this
        // helper must therefore fit the buffer.
        out = package.out().held();
    }
    std::fclose(file);
    return out;
}

TEST(XmlOut, TextsAreEscapedAsTheFormatAsks) {
    using namespace std::string_literals;
    // The s suffix keeps the text with a NUL whole, where a plain literal would end at nul. The
    // literals split before end stop the hex escape from swallowing the letter e.
    const struct {
        // Escape spells a character XML cannot hold as _xHHHH_, so 0x1F becomes _x001F_, while
        // Replace puts U+FFFD in its place. Both write a carriage return as a reference, because
        // an XML parser turns a raw one into a line feed.
        std::string text, escapedXlsx, replacedOds;
    } cases[] = {
        {"plain", "plain", "plain"},
        {"a<b>&c\"d", "a&lt;b&gt;&amp;c\"d", "a&lt;b&gt;&amp;c\"d"},
        {"tab\tline\nreturn\r", "tab\tline\nreturn&#13;", "tab\tline\nreturn&#13;"},
        {"nul\0end"s, "nul_x0000_end", "nul\xEF\xBF\xBD" "end"},
        {"\x01\x1f", "_x0001__x001F_", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        // A literal escape reads back as written: its underscore is escaped.
        {"_x000D_ and _x41_ and x_", "_x005F_x000D_ and _x41_ and x_", "_x000D_ and _x41_ and x_"},
        {"K\xC3\xA4se \xE2\x82\xAC", "K\xC3\xA4se \xE2\x82\xAC", "K\xC3\xA4se \xE2\x82\xAC"},
        // Not UTF-8, and the two characters XML 1.0 has no place for.
        {"\xC3(\xFF", "\xEF\xBF\xBD(\xEF\xBF\xBD", "\xEF\xBF\xBD(\xEF\xBF\xBD"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF", "_xFFFE__xFFFF_", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escaped(c.text, Unwritable::Escape), c.escapedXlsx) << c.text;
        EXPECT_EQ(escaped(c.text, Unwritable::Replace), c.replacedOds) << c.text;
    }
    // In an attribute a parser turns raw tabs and line feeds into spaces, so here they become
    // references, though they stay raw in element text. The quote would end the value.
    EXPECT_EQ(escaped("a\"b\tc\nd", Unwritable::Replace, true), "a&quot;b&#9;c&#10;d");
}

TEST(NumberFormatParts, SectionsAndPartsOfWorkbookCodes) {
    using Kind = FormatPart::Kind;
    // Reduces a section to the kinds of its parts in order, so that a test can compare the
    // structure without spelling out each field.
    auto kinds = [](const FormatSection& s) {
        std::vector<Kind> k;
        for (const FormatPart& p : s.parts) k.push_back(p.kind);
        return k;
    };
    {
        const NumberFormatParts p = numberFormatParts("#,##0.00;[Red]-#,##0.00");
        ASSERT_EQ(p.sections.size(), 2u);
        const FormatPart& n = p.sections[0].parts[0];
        // Only the 0 before the point counts as a required digit, so #,##0.00 has one integer
        // digit. The comma sets grouping, and the two zeros after the point give both the decimals
        // and their minimum.
        EXPECT_EQ((std::tuple{n.kind, n.grouping, n.integerDigits, n.decimals, n.minDecimals}),
                  (std::tuple{Kind::Number, true, uint8_t(1), uint8_t(2), uint8_t(2)}));
        // The colour is kept as a property of the section and is not one of its parts, so the
        // parts below begin with the minus sign.
        EXPECT_EQ(p.sections[1].colour, "Red");
        EXPECT_EQ(kinds(p.sections[1]), (std::vector{Kind::Literal, Kind::Number}));
        EXPECT_FALSE(p.isDateOrTime);
    }
    {
        const NumberFormatParts p = numberFormatParts("yyyy-mm-dd hh:mm:ss.00");
        // The same mm is read twice with different results: after yyyy it is the month, after hh
        // the minutes.
        EXPECT_EQ(kinds(p.sections[0]), (std::vector{Kind::Year, Kind::Literal, Kind::Month, Kind::Literal, Kind::Day,
                                                     Kind::Literal, Kind::Hours, Kind::Literal, Kind::Minutes,
                                                     Kind::Literal, Kind::Seconds}));
        // The .00 after ss is folded into the seconds as two decimals and does not become a number
        // part of its own.
        EXPECT_EQ(p.sections[0].parts.back().decimals, 2);
        EXPECT_TRUE(p.hasDate && p.hasTime && !p.hasElapsed);
        // An offset into the code, counted from 0: the date and the space after it fill positions
        // 0 to 10, so the first h is at 11.
        EXPECT_EQ(p.firstHour, 11u);
    }
    {
        // The backslash keeps two question marks and a slash from being read as a trigraph. The
        // code itself has five question marks on each side of the slash.
        const NumberFormatParts p = numberFormatParts("#,##0 ????\?/?????");
        const FormatPart& f = p.sections[0].parts[0];
        // The whole number in front and its space are folded into the fraction, which is why the
        // fraction is already part 0 and wholePart is set.
        EXPECT_EQ((std::tuple{f.kind, f.wholePart, f.numeratorDigits, f.denominatorDigits}),
                  (std::tuple{Kind::Fraction, true, uint8_t(5), uint8_t(5)}));
    }
    {
        const NumberFormatParts p = numberFormatParts("[$\xE2\x82\xAC-407] 0.00E+00;[<0]\"minus\"@");
        // The bracket is split at its hyphen: the symbol goes to currency and 407 to
        // currencyLanguage, which keeps the digits as text.
        EXPECT_EQ(p.sections[0].currency, "\xE2\x82\xAC");
        EXPECT_EQ(p.sections[0].currencyLanguage, "407");
        EXPECT_EQ(p.sections[0].parts.back().kind, Kind::Scientific);
        EXPECT_EQ(p.sections[0].parts.back().exponentDigits, 2);
        // The condition is stored without its brackets and, like a colour, adds no part to the
        // section.
        EXPECT_EQ(p.sections[1].condition, "<0");
        EXPECT_EQ(kinds(p.sections[1]), (std::vector{Kind::Literal, Kind::TextValue}));
    }
    // m is a month but for minutes right after hours or before seconds.
    EXPECT_EQ(kinds(numberFormatParts("m/d h:m").sections[0]),
              (std::vector{Kind::Month, Kind::Literal, Kind::Day, Kind::Literal, Kind::Hours, Kind::Literal,
                           Kind::Minutes}));
    // No hours come before these minutes. The seconds after them decide, and the brackets do not
    // get in the way.
    EXPECT_EQ(kinds(numberFormatParts("[mm]:ss").sections[0]),
              (std::vector{Kind::Minutes, Kind::Literal, Kind::Seconds}));
}

TEST(NumberFormatParts, CodesTooLongForAWorkbook) {
    // Starts as true so that the first call has to set it to false itself for the check to pass.
    bool replaced = true;
    EXPECT_EQ(fittingFormatCode("#,##0.00", ValueLook::Plain, &replaced), "#,##0.00");
    EXPECT_FALSE(replaced);
    // 255 characters fit, counted as characters, not bytes.
    const std::string euros = "0.00\" " + std::string(248, 'e') + "\"";
    EXPECT_EQ(fittingFormatCode(euros, ValueLook::Plain, &replaced), euros);
    EXPECT_FALSE(replaced);
    std::string accents = "0\"";
    // 252 letters of two bytes each with 3 plain characters make 255 characters but 507 bytes, so
    // a limit counted in bytes would refuse this code.
    for (int i = 0; i < 252; ++i) accents += "\xC3\xA9";
    accents += "\"";
    EXPECT_EQ(fittingFormatCode(accents, ValueLook::Plain, &replaced), accents);
    EXPECT_FALSE(replaced);
    // With 300 characters the label alone is past the limit, so each code below needs a
    // substitute.
    const std::string label(300, 'x');
    // The substitute drops the label and keeps the shape of the number: decimals, grouping,
    // percent, exponent or fraction digits. A code that is nothing but a label becomes General,
    // and a date gets the ISO order whatever its own order was.
    const struct {
        std::string code;
        ValueLook look;
        const char* fitting;
    } fallbacks[] = {
        {"#,##0.000\"" + label + "\"", ValueLook::Plain, "#,##0.000"},
        {"0.0%\"" + label + "\"", ValueLook::Plain, "0.0%"},
        {"0.00E+00\"" + label + "\"", ValueLook::Plain, "0.00E+00"},
        {"# ?\?/??\"" + label + "\"", ValueLook::Plain, "0 ?\?/??"},
        {"\"" + label + "\"", ValueLook::Plain, "General"},
        {"dd.mm.yyyy\"" + label + "\"", ValueLook::Date, "yyyy-mm-dd"},
    };
    for (const auto& f : fallbacks) {
        EXPECT_EQ(fittingFormatCode(f.code, f.look, &replaced), f.fitting) << f.code.substr(0, 12);
        EXPECT_TRUE(replaced);
    }
}

TEST(MergedAreas, OverlapsLeftOutOnceAndAreasOutsideCounted) {
    using M = sdc::host::MergedRange; // first column, first row, last column, last row
    const std::vector<M> merges = {
        {1, 39, 1, 40}, {1, 40, 1, 41}, // the second lies over the first's last row
        {1, 41, 1, 42},                 // below the first: kept
        {0, 0, 0, 0},                   // one cell: nothing to merge
        {3, 39, 4, 39}, {4, 39, 5, 39}, // side by side in one row: the later overlaps
        {6, 0, 7, 100}, {7, 50, 8, 60}, // the later reaches into a tall area
        {0, 5, 2, 1048576},             // past the last row
    };
    // The limits are the last valid row and column counted from 0, so a sheet has 1,048,576 rows
    // and 16,384 columns. Row 1048576 in the last area is one past the end.
    const ResolvedMerges r = resolveMerges(merges, 1048575, 16383);
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> kept;
    for (const M& m : r.kept) kept.emplace_back(m.firstColumn, m.firstRow, m.lastColumn, m.lastRow);
    // The result is ordered by first row and then by first column, not as the input was. The area
    // from row 41 is kept although the dropped one from row 40 also covered row 41: an area left
    // out does not block later ones.
    EXPECT_EQ(kept, (std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>>{
                        {6, 0, 7, 100}, {1, 39, 1, 40}, {3, 39, 4, 39}, {1, 41, 1, 42}}));
    // These are the areas starting at column 1 row 40, column 4 row 39 and column 7 row 50. The
    // single cell is counted neither here nor as outside.
    EXPECT_EQ(r.overlapping, 3u);
    EXPECT_EQ(r.outside, 1u);
}

TEST(MergedAreas, ManyAreasOpenSideBySide) {
    // 256 columns merged in pairs on 1,024 rows: 131,072 areas, each
    // checked against the 128 open beside it in its row.
    std::vector<sdc::host::MergedRange> merges;
    // Filled column by column, so the input is far from row order and the areas of one row lie
    // 1,024 places apart.
    for (uint32_t c = 0; c < 256; c += 2)
        for (uint32_t r = 0; r < 1024; ++r) merges.push_back({c, r, c + 1, r});
    // It starts at the same cell as the very first area and covers all 128 areas of row 0. Coming
    // last in the input it has to give way, so one area is dropped and not 128.
    merges.push_back({0, 0, 255, 0}); // over all of row 1
    const ResolvedMerges r = resolveMerges(merges, 1048575, 16383);
    EXPECT_EQ(r.kept.size(), merges.size() - 1);
    EXPECT_EQ(r.overlapping, 1u);
}

} // namespace

namespace {

TEST(WorkbookFormulas, SheetsAsTheWorkbookNamesThemInEitherSyntax) {
    // Pairs of a sheet's own name and its name in the workbook. DATA and Data differ only in case
    // and go to different sheets, so the lookup must respect case. Sheets that keep their name are
    // listed too.
    const SheetRenames renames = {{"DATA", "DATA (2)"}, {"a:b", "a_b"}, {"History", "History_"},
                                  {"Two words", "Two words"}, {"It's", "It's"}, {"Data", "Data"}};
    // In the ODS form references stand in brackets, commas between arguments become semicolons and
    // the intersecting space becomes an exclamation mark. A sheet name inside a string stays as it
    // is, and LOG10 before a parenthesis is a function, though it looks like a cell.
    const struct {
        const char* expression;
        const char* xlsx;
        const char* ods;
    } cases[] = {
        {"1+2", "1+2", "of:=1+2"},
        {"A1+$B$2", "A1+$B$2", "of:=[.A1]+[.$B$2]"},
        {"SUM(A1:B3,C4)", "SUM(A1:B3,C4)", "of:=SUM([.A1:.B3];[.C4])"},
        {"DATA!A1", "'DATA (2)'!A1", "of:=[$'DATA (2)'.A1]"},
        {"Data!$A$1*2", "Data!$A$1*2", "of:=[$Data.$A$1]*2"},
        {"'a:b'!A1:B2", "a_b!A1:B2", "of:=[$a_b.A1:.B2]"},
        {"History!A1&\"Data!A1\"", "History_!A1&\"Data!A1\"", "of:=[$History_.A1]&\"Data!A1\""},
        {"'It''s'!A1+'Two words'!B2", "'It''s'!A1+'Two words'!B2", "of:=[$'It''s'.A1]+[$'Two words'.B2]"},
        {"A1:B2 B1:C3", "A1:B2 B1:C3", "of:=[.A1:.B2]![.B1:.C3]"},
        {"IF(A1>=0.5E+3,\"a\"\"b\",LOG10(A2))", "IF(A1>=0.5E+3,\"a\"\"b\",LOG10(A2))",
         "of:=IF([.A1]>=0.5E+3;\"a\"\"b\";LOG10([.A2]))"},
        {"LOGNORM.DIST(A1,0,1,1)", "LOGNORM.DIST(A1,0,1,1)", "of:=LOGNORMDIST([.A1];0;1;1)"},
        {"TRUE()", "TRUE()", "of:=TRUE()"},
        {"-A1%", "-A1%", "of:=-[.A1]%"},
    };
    // Quotes follow the new name, not the old one: a:b needs them, but its replacement a_b is
    // written without.
    for (const auto& c : cases) {
        EXPECT_EQ(xlsxFormula(c.expression, renames), c.xlsx) << c.expression;
        EXPECT_EQ(odsFormula(c.expression, renames), c.ods) << c.expression;
    }
    // Names that could be read as something else need quotes: A1 and R1C1 as cells, TRUE as a
    // value, 1abc for its leading digit. An apostrophe inside the name is doubled.
    for (const auto& [name, reference] : std::vector<std::pair<std::string, std::string>>{
             {"Data", "Data"}, {"A1", "'A1'"}, {"R1C1", "'R1C1'"}, {"1abc", "'1abc'"}, {"TRUE", "'TRUE'"},
             {"It's", "'It''s'"}, {"K\xC3\xA4se", "'K\xC3\xA4se'"}})
        EXPECT_EQ(xlsxSheetReference(name), reference) << name;
}

} // namespace

namespace {

TEST(OdsNumberStyles, CodesAsNumberStylesWithTheirMapsAndKinds) {
    // An ODF style describes one section, so a code with several gives several styles. The last
    // section takes the name N itself, and its maps point to the earlier ones, NP0 onward, which
    // are written before it. Two sections map value()>=0 to NP0; four map >0, <0 and =0 to NP0,
    // NP1 and NP2.
    const struct {
        const char* code;
        OdsValueType type;
        const char* xml;
    } cases[] = {
        {"0.00", OdsValueType::Float,
         "<number:number-style style:name=\"N\"><number:number number:decimal-places=\"2\" "
         "number:min-decimal-places=\"2\" number:min-integer-digits=\"1\"/></number:number-style>"},
        {"#,##0.00;[Red]-#,##0.00", OdsValueType::Float,
         "<number:number-style style:name=\"NP0\"><number:number number:decimal-places=\"2\" "
         "number:min-decimal-places=\"2\" number:min-integer-digits=\"1\" number:grouping=\"true\"/>"
         "</number:number-style><number:number-style style:name=\"N\"><style:text-properties fo:color=\"#ff0000\"/>"
         "<number:text>-</number:text><number:number number:decimal-places=\"2\" number:min-decimal-places=\"2\" "
         "number:min-integer-digits=\"1\" number:grouping=\"true\"/><style:map style:condition=\"value()&gt;=0\" "
         "style:apply-style-name=\"NP0\"/></number:number-style>"},
        {"0%", OdsValueType::Percentage,
         "<number:percentage-style style:name=\"N\"><number:number number:decimal-places=\"0\" "
         "number:min-decimal-places=\"0\" number:min-integer-digits=\"1\"/><number:text>%</number:text>"
         "</number:percentage-style>"},
        {"yyyy-mm-dd", OdsValueType::Date,
         "<number:date-style style:name=\"N\"><number:year number:style=\"long\"/><number:text>-</number:text>"
         "<number:month number:style=\"long\"/><number:text>-</number:text><number:day number:style=\"long\"/>"
         "</number:date-style>"},
        {"[hh]:mm:ss.00", OdsValueType::Time,
         "<number:time-style style:name=\"N\" number:truncate-on-overflow=\"false\"><number:hours "
         "number:style=\"long\"/><number:text>:</number:text><number:minutes number:style=\"long\"/>"
         "<number:text>:</number:text><number:seconds number:style=\"long\" number:decimal-places=\"2\"/>"
         "</number:time-style>"},
        {"# ?/?", OdsValueType::Float,
         "<number:number-style style:name=\"N\"><number:fraction number:min-integer-digits=\"0\" "
         "number:min-numerator-digits=\"1\" number:min-denominator-digits=\"1\"/></number:number-style>"},
        {"0.00E+00", OdsValueType::Float,
         "<number:number-style style:name=\"N\"><number:scientific-number number:decimal-places=\"2\" "
         "number:min-decimal-places=\"2\" number:min-integer-digits=\"1\" number:min-exponent-digits=\"2\" "
         "number:forced-exponent-sign=\"true\"/></number:number-style>"},
        {"[$\xE2\x82\xAC-407] #,##0", OdsValueType::Currency,
         "<number:currency-style style:name=\"N\"><number:currency-symbol>\xE2\x82\xAC</number:currency-symbol>"
         "<number:text> </number:text><number:number number:decimal-places=\"0\" number:min-decimal-places=\"0\" number:min-integer-digits=\"1\" "
         "number:grouping=\"true\"/></number:currency-style>"},
        {"0;-0;\"zero\";@\" text\"", OdsValueType::Float,
         "<number:number-style style:name=\"NP0\"><number:number number:decimal-places=\"0\" "
         "number:min-decimal-places=\"0\" number:min-integer-digits=\"1\"/></number:number-style>"
         "<number:number-style style:name=\"NP1\"><number:text>-</number:text><number:number "
         "number:decimal-places=\"0\" number:min-decimal-places=\"0\" number:min-integer-digits=\"1\"/>"
         "</number:number-style><number:number-style style:name=\"NP2\"><number:text>zero</number:text>"
         "</number:number-style><number:text-style style:name=\"N\"><number:text-content/><number:text> text"
         "</number:text><style:map style:condition=\"value()&gt;0\" style:apply-style-name=\"NP0\"/><style:map "
         "style:condition=\"value()&lt;0\" style:apply-style-name=\"NP1\"/><style:map style:condition=\"value()=0\" "
         "style:apply-style-name=\"NP2\"/></number:text-style>"},
    };
    for (const auto& c : cases) {
        const OdsNumberStyle style = odsNumberStyle("N", c.code);
        EXPECT_EQ(style.xml, c.xml) << c.code;
        // The kind comes from the code as a whole: with a text section last, N itself is a text
        // style, yet the value type stays Float.
        EXPECT_EQ(style.valueType, c.type) << c.code;
        EXPECT_FALSE(style.approximated) << c.code;
    }
    EXPECT_TRUE(odsNumberStyle("N", "mmmmm").approximated); // a month's first letter: no ODF spelling
}

TEST(DeflatedSpill, PiecesPastWhatMemoryHoldsGoToATemporaryFileAndComeBackWhole) {
    // Incompressible pieces, so that their deflated bytes pass the bound.
    std::string input;
    unsigned x = 7;
    // The top byte is taken because the low bits of such a generator repeat after short periods,
    // which deflate could use. The shift binds before the comparison, so the loop makes 12 MiB.
    for (int i = 0; i < 12 << 20; ++i) input += char((x = x * 1103515245 + 12345) >> 24);
    std::FILE* file = std::tmpfile();
    sdc::host::MemoryBudget memory;
    {
        PackageWriter package(file, "test.zip", nullptr, Unwritable::Replace);
        DeflatedSpill spill(memory, nullptr);
        // Uses the package's deflater but sends its pieces to the spill, so nothing of this text
        // reaches the archive until the spill is appended.
        XmlOut aside(package.deflater(), Unwritable::Replace);
        aside.sendTo(&spill);
        aside.put(input);
        // Hands over what is still in the buffer, which has to happen before the spill is asked
        // for its CRC and size.
        aside.flush();
        // About 12 MiB come out of the deflater, so with under 9 MiB held at least some 3 MiB must
        // have gone to the file.
        EXPECT_LT(memory.held(), uint64_t(9) << 20); // what memory keeps stays bounded
        package.beginPart("spilled.xml");
        package.out().put("<head/>");
        package.appendJoined(spill.crc(), spill.size(), [&](ZipArchive& archive) { spill.writeTo(archive); });
        package.out().put("<tail/>");
        package.endPart();
        package.close();
    }
    const auto parts = readArchive(file);
    ASSERT_EQ(parts.size(), 1u);
    // The part is made of text written before, the appended spill and text written after. Its one
    // CRC has to cover all three in this order, which readArchive has checked on closing the part.
    EXPECT_TRUE(parts[0].second.content == "<head/>" + input + "<tail/>");
    std::fclose(file);
}

TEST(DeflatedSpill, ATemporaryFolderThatTakesNoFileIsAnErrorNamingIt) {
    const char* before = std::getenv("TMPDIR");
    // Copied at once, since setenv may invalidate the string that getenv returned.
    const std::string kept = before ? before : "";
    // The environment belongs to the whole process, so the old value is put back at the end for
    // the tests that follow. The spill is made only after this line, so it meets the bad folder
    // whenever it looks the variable up.
    setenv("TMPDIR", "/nonexistent-folder-of-sdcconv", 1);
    sdc::host::MemoryBudget memory;
    DeflatedSpill spill(memory, nullptr);
    DeflatedPiece piece;
    // 16 MiB in a single piece are more than the spill keeps in memory, so the first take()
    // already needs a file. The bytes need not be a deflate stream, as nothing inflates them here.
    piece.bytes.assign(16 << 20, 'x');
    piece.size = piece.bytes.size();
    // Caught by hand instead of with EXPECT_THROW, because the message has to be examined too.
    try {
        spill.take(piece);
        ADD_FAILURE() << "no error";
    } catch (const OutputError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent-folder-of-sdcconv"), std::string::npos) << e.what();
    }
    // before now serves only to tell whether the variable was set. One that was not set is removed
    // again, as an empty value would not be the same.
    if (before) setenv("TMPDIR", kept.c_str(), 1);
    else unsetenv("TMPDIR");
}

} // namespace
