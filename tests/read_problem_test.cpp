// What stops the reading of a document: each way a run, a file or a storage
// error ends is told apart by its kind, never by its words, and said in the
// words sdcconv prints and the Python module raises.
#include "host/driver/read_problem.h"
#include "sdc/fixtures/ole2.h"
#include "temp_path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

using namespace sdc::host;

// Builds the result of a run that ended in the given way; the open code matters to the OpenRefused
// rows and the section code to the SectionRefused ones. The two sections started are what the
// sheet numbers in the words rest on: a refused section is the one after them, sheet 3, while a
// run that got stuck did so in the last one started, sheet 2.
DriveResult run(DocumentOutcome outcome, int32_t open = 0, int32_t section = 0) {
    DriveResult r;
    r.outcome = outcome;
    r.openCode = open;
    r.sectionCode = section;
    r.sections = 2;
    return r;
}

// The outcome is looked at first, then the code, then the facts about the file. Open code 9 alone
// leads to several ends: streams missing from a storage mean another kind of document, none
// missing means damage, and for a file that is no storage its content at the given path decides.
TEST(ReadProblem, EveryEndOfARunHasItsKindAndWords) {
    const std::string text = testTempPath("problem-text.sdc");
    std::ofstream(text) << "plain text";
    const std::string empty = testTempPath("problem-empty.sdc");
    // Braces make this a temporary that creates the empty file; parentheses would declare a
    // variable named empty.
    std::ofstream{empty};
    const std::string cutStorage = testTempPath("problem-cut.sdc");
    {
        // The cut file keeps 700 bytes: the 512-byte header that marks it as a compound file, and
        // little of what the header points to. It is thus told as damaged and not as some other
        // format.
        const auto bytes = sdc::fixtures::compoundFileBytes({{"StarCalcDocument", std::vector<uint8_t>(5000, 1)}});
        std::ofstream(cutStorage, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 700);
    }
    struct Case {
        DriveResult result;
        // The facts are given in order as whether the file opened as a storage, which of the
        // document's streams it lacks, and the path to look at when it is no storage.
        DocumentFacts facts;
        ProblemKind kind;
        std::string words; // part of them; empty: none at all
        // In these rows it is true for every Damaged one and for no other: salvage is offered
        // where the document is broken, not where it is protected, of another kind or unreadable.
        bool salvageHelps;
    } cases[] = {
        {run(DocumentOutcome::Completed), {true, {}, ""}, ProblemKind::None, "", false},
        {run(DocumentOutcome::Abandoned), {true, {}, ""}, ProblemKind::None, "", false},
        {run(DocumentOutcome::OpenRefused, 11), {true, {}, ""}, ProblemKind::Protected, "password protected", false},
        {run(DocumentOutcome::OpenRefused, 10), {true, {}, ""}, ProblemKind::NoCells, "has no cells", false},
        {run(DocumentOutcome::OpenRefused, 9),
         {true, {"SfxStyleSheets"}, ""},
         ProblemKind::NotCalcDocument,
         "not a StarOffice Calc document: it has no SfxStyleSheets stream",
         false},
        {run(DocumentOutcome::OpenRefused, 9),
         {true, {"A", "B", "C"}, ""},
         ProblemKind::NotCalcDocument,
         "it has no A, B and C streams",
         false},
        {run(DocumentOutcome::OpenRefused, 9),
         {true, {}, ""},
         ProblemKind::Damaged,
         "damaged OLE2 compound file: the document's streams are listed in it but cannot be read",
         true},
        {run(DocumentOutcome::OpenRefused, 9),
         {false, {}, text},
         ProblemKind::NotCalcDocument,
         "a text file, not a StarOffice Calc document",
         false},
        {run(DocumentOutcome::OpenRefused, 9),
         {false, {}, empty},
         ProblemKind::NotCalcDocument,
         "the file is empty",
         false},
        {run(DocumentOutcome::OpenRefused, 9),
         {false, {}, cutStorage},
         ProblemKind::Damaged,
         "damaged OLE2 compound file (truncated, or its sector tables are broken)",
         true},
        {run(DocumentOutcome::OpenRefused, 9),
         {false, {}, "/nonexistent/dir/x.sdc"},
         ProblemKind::Unreadable,
         "cannot read the file: ",
         false},
        {run(DocumentOutcome::OpenRefused, 7), {true, {}, ""}, ProblemKind::Other, "code 7", false},
        {run(DocumentOutcome::SectionRefused, 0, 9),
         {true, {}, ""},
         ProblemKind::Damaged,
         "damaged document: its SfxDocumentInfo stream cannot be read",
         true},
        {run(DocumentOutcome::SectionRefused, 0, 4),
         {true, {}, ""},
         ProblemKind::Damaged,
         "damaged document: sheet 3 cannot be started (code 4)",
         true},
        {run(DocumentOutcome::Damaged),
         {true, {}, ""},
         ProblemKind::Damaged,
         "damaged document: reading sheet 2 stopped making progress",
         true},
        {run(DocumentOutcome::NoInstance), {true, {}, ""}, ProblemKind::OutOfMemory, "out of memory", false},
    };
    for (const Case& c : cases) {
        // The rows with a path have the file itself looked at here, so the temporary files must
        // exist until the loop is over.
        const ReadProblem problem = problemOfRun(c.result, c.facts);
        SCOPED_TRACE(problem.words);
        EXPECT_EQ(problem.kind, c.kind);
        // A problem converts to true for every kind but None, so callers can test it directly.
        EXPECT_EQ(bool(problem), c.kind != ProblemKind::None);
        EXPECT_EQ(problem.salvageHelps, c.salvageHelps);
        // Empty words need a comparison of their own: an empty string is found in any text, so the
        // search below would pass whatever was said.
        if (c.words.empty())
            EXPECT_EQ(problem.words, "");
        else
            EXPECT_NE(problem.words.find(c.words), std::string::npos);
    }
    std::remove(text.c_str());
    std::remove(empty.c_str());
    std::remove(cutStorage.c_str());
}

// A storage error is turned into a problem by its kind alone, and its words are passed on
// unchanged. The directory, the special file and the failed read all become Unreadable.
TEST(ReadProblem, StorageErrorsAndSheetsWithoutTheirRecord) {
    struct Case {
        StorageError::Kind error;
        ProblemKind kind;
    } cases[] = {
        {StorageError::Kind::NotFound, ProblemKind::NotFound},
        {StorageError::Kind::IsDirectory, ProblemKind::Unreadable},
        {StorageError::Kind::NotRegularFile, ProblemKind::Unreadable},
        {StorageError::Kind::CannotRead, ProblemKind::Unreadable},
        {StorageError::Kind::NotStructuredStorage, ProblemKind::NotCalcDocument},
    };
    // Every row carries words that speak of damage, yet none may come out as Damaged or have
    // salvage offered.
    for (const Case& c : cases) {
        // The words a storage error carries, whatever they say, decide nothing.
        const ReadProblem problem = problemOfStorageError(StorageError(c.error, "damaged, it says"));
        EXPECT_EQ(problem.kind, c.kind);
        EXPECT_EQ(problem.words, "damaged, it says");
        EXPECT_FALSE(problem.salvageHelps);
    }
    // Sheets are counted from 0 in the code and from 1 in the words, so 3 is told as sheet 4. With
    // no stop passed, the words can only name the possible causes.
    const ReadProblem cut = problemOfSheetWithoutRecord(3);
    EXPECT_EQ(cut.kind, ProblemKind::Damaged);
    EXPECT_TRUE(cut.salvageHelps);
    EXPECT_EQ(cut.words,
              "damaged document: sheet 4 ends without its sheet record (the stream is cut short, or a "
              "length in it is wrong)");
}

// Where the filter said it stopped reading a sheet's cells, in words; the
// sheet without its record is then told by that place.
TEST(ReadProblem, AReadStopNamesTheSheetTheColumnAndTheOffset) {
    // Each stop gives sheet, column, place, offset and cause, with sheet and column counted from
    // 0. Columns are told in letters: 2 is C, 27 is one past AA (26) and so AB, and 255 is IV, as
    // 255 - 26 = 229 = 8 * 26 + 21, the letters at 8 and 21. Where the column number itself could
    // not be read, no column is named. The largest offset is printed like any other.
    struct Case {
        ReadStop stop;
        std::string words;
    } cases[] = {
        {{1, 2, kStoppedInCellList, 0x3A10, kStoppedByStreamEnd},
         "sheet 2, the cell list of column C at offset 0x3A10: it runs past the end of the stream"},
        {{0, 27, kStoppedInRecordHeader, 0x61, kStoppedByLength},
         "sheet 1, a record in the block of column AB at offset 0x61: it runs past the end of what holds it"},
        {{0, 0, kStoppedInColumnNumber, 0x100, kStoppedByStreamEnd},
         "sheet 1, the column number of a block at offset 0x100: it runs past the end of the stream"},
        {{4, 255, kStoppedInFormulaLengths, 0xFFFFFFFF, kStoppedByStreamEnd},
         "sheet 5, the formula lengths after the cell list of column IV at offset 0xFFFFFFFF: it runs past the end "
         "of the stream"},
    };
    for (const Case& c : cases) EXPECT_EQ(readStopText(c.stop), c.words);
    // The stop's sheet, 3, is the sheet asked about below, so its place goes into the message in
    // front of the missing record.
    const ReadStop there{3, 2, kStoppedInCellList, 0x3A10, kStoppedByStreamEnd};
    EXPECT_EQ(problemOfSheetWithoutRecord(3, &there).words,
              "damaged document: sheet 4, the cell list of column C at offset 0x3A10: it runs past the end of the "
              "stream; the sheet ends without its sheet record");
    // A stop in another sheet says nothing of this one.
    EXPECT_EQ(sheetWithoutRecordText(2, &there),
              "sheet 3 ends without its sheet record (the stream is cut short, or a length in it is wrong)");
    // An end-of-data mark among the sheet's records is named; the document's
    // records stopped otherwise say nothing more of the sheet.
    const ReadStop mark{2, 0, kStoppedInDocumentRecords, 0xCC16, kStoppedByEndMark};
    EXPECT_EQ(sheetWithoutRecordText(2, &mark),
              "sheet 3 ends without its sheet record: its records stop at offset 0xCC16, at an end-of-data mark (a "
              "record tagged 0xFFFF) where more of the stream follows");
    // Same sheet, place and offset as the mark above, with only the cause changed: the text falls
    // back to the general words, so the cause decides whether the offset is told.
    const ReadStop astray{2, 0, kStoppedInDocumentRecords, 0xCC16, kStoppedByLength};
    EXPECT_EQ(sheetWithoutRecordText(2, &astray),
              "sheet 3 ends without its sheet record (the stream is cut short, or a length in it is wrong)");
}

// Where the document's records stopped short of the body's end: a length gone
// astray is damage; the stream's end or an end-of-data mark among them is a
// warning, said as what the bytes show.
TEST(ReadProblem, RecordsThatStopShortSayWhatStoppedThem) {
    // The cause alone differs between the rows, and it settles both the words and whether the stop
    // is a mere warning.
    struct Case {
        uint32_t cause;
        bool warning;
        std::string words;
    } cases[] = {
        {kStoppedByLength, false,
         "the document's records go astray at offset 0xCD31, where a record runs past their end (a length is wrong): "
         "the sheets after sheet 2 cannot be found"},
        {kStoppedByStreamEnd, true,
         "the document stream ends at offset 0xCD31, before the end its records give: what lay after sheet 2 "
         "(sheets too, perhaps) is lost"},
        {kStoppedByEndMark, true,
         "the document's records stop at offset 0xCD31, at an end-of-data mark (a record tagged 0xFFFF) where more "
         "of the stream follows: what lay after sheet 2 (sheets too, perhaps) is not read"},
    };
    for (const Case& c : cases) {
        // Sheet 1 is told as sheet 2, the last one before the stop; what the words call lost or
        // not found is what comes after it.
        const ReadStop stop{1, 0, kStoppedInDocumentRecords, 0xCD31, c.cause};
        EXPECT_EQ(recordsStopText(stop), c.words);
        // True stands for a warning. A wrong length gives false, which leaves it to be handled as
        // damage.
        EXPECT_EQ(recordsStopShort(stop), c.warning) << c.words;
    }
}

} // namespace
