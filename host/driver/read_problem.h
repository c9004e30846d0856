// What stops the reading of a document: its kind, told apart where it is
// found and never by its words, and its words, made here once for every
// caller (sdcconv's messages, the Python module's exceptions).
#pragma once

#include "host/driver/driver.h"
#include "host/sinks/grid_sink.h"
#include "host/streams/storage_error.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sdc::host {

enum class ProblemKind {
    None,
    NotFound,        // no such file
    Unreadable,      // a directory, a device, no permission, an I/O error
    NotCalcDocument, // another kind of file, or a compound file without the document's streams
    Protected,       // password protected
    NoCells,         // no sheet holds any data
    Damaged,         // the file or the document's streams are damaged
    OutOfMemory,
    MemoryLimit, // the document needs more memory than it may hold
    Output,      // its output could not be written (a conversion)
    Other,
};

struct ReadProblem {
    ProblemKind kind = ProblemKind::None;
    std::string words;         // for the user, without the file's name
    bool salvageHelps = false; // damage that reading with salvage may get past
    explicit operator bool() const { return kind != ProblemKind::None; }
};

// What a refused open's words need to know of the file.
struct DocumentFacts {
    bool isStorage = false;
    std::vector<std::string> missing; // the required streams the storage lacks
    std::string path;                 // the file, looked at again for what it is instead
};

// What a finished run of the filter says of the document; none when it completed.
ReadProblem problemOfRun(const DriveResult& run, const DocumentFacts& facts);

// A document file that could not be opened at all.
ReadProblem problemOfStorageError(const StorageError& error);

// A compound file or a document whose damage is found before or after the
// filter's run (its tables, its streams, its records), in the words that say
// how; salvage may get past it.
ReadProblem problemOfDamage(std::string words);

// A file that is no compound file the host can open, by its first bytes:
// empty, a damaged compound file, some other kind of file, or unreadable.
ReadProblem problemOfNonStorage(const std::string& path);

// Where the filter stopped reading a sheet's cells, in words: "sheet 2, the
// cell list of column C at offset 0x3A10: the stream ends there".
std::string readStopText(const ReadStop& stop);

// Where the records of the document went astray or were cut, in words:
// "the document's records go astray at offset 0xCD31, where a record runs
// past their end (a length is wrong): the sheets after sheet 1 cannot be
// found" (damage that fails the document), or the stream ended before them
// (a warning: what came before is whole, and what is lost cannot be known),
// or a record tagged EndOfData stopped them where more of the stream follows
// (a warning too).
std::string recordsStopText(const ReadStop& stop);

// Whether the records stopped short of the document body's end after whole
// sheets (the stream ends, or an end-of-data mark stands among them): a
// warning, where a length gone astray is damage.
bool recordsStopShort(const ReadStop& stop);

// A sheet whose own record never came: the stream is cut short, or a length
// in it is wrong; where the filter said it stopped reading the sheet, that
// place, or the end-of-data mark its records stop at (a stop in the
// document's records). The words alone, for a reading that salvage kept
// going.
std::string sheetWithoutRecordText(int64_t sheet, const ReadStop* stop = nullptr);
ReadProblem problemOfSheetWithoutRecord(int64_t sheet, const ReadStop* stop = nullptr);

// What a document holds that could not be read, though the rest was: cells
// a damaged count puts outside their sheet's size, and the sheets past the
// most the filter indexes. The words alone, as a warning says them.
std::string cellsOutsideText(const Sheet& sheet);
std::string sheetsPastIndexText(uint64_t past);

} // namespace sdc::host
