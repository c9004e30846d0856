// Reading one document at the host's edge: the file opened (what is left of
// it, with salvage), the character set its texts are read in, the filter run
// into the caller's own sink or into sheets that a grid sink rebuilds, and
// what stopped it. sdcconv and the Python module both read through it; the
// filter's options are the caller's to set (read_profile.h).
#pragma once

#include "host/driver/document_file.h"
#include "host/driver/driver.h"
#include "host/driver/read_problem.h"
#include "host/sinks/grid_sink.h"
#include "host/values/character_set.h"
#include "host/values/memory_budget.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sdc::host {

// The set a document's texts are read in: the one asked for, else the one
// the document records (or the set that stands in for it), else Windows-1252.
struct CharacterChoice {
    const CharacterSet* set = nullptr;
    bool forced = false;                          // the caller asked for it
    std::optional<RecordedCharacterSet> recorded; // what the document records, when nothing was forced
};

// The set a caller names for a document's texts (any name iconv knows, as
// sdcconv's --encoding and Python's encoding= take it); nothing, with the
// words that say so in *problem, for a name that is not known.
std::optional<CharacterSet> characterSetNamed(const std::string& name, std::string* problem);

struct ReadRequest {
    std::string path;
    bool salvage = false; // a damaged compound file gives the streams left of it
    const CharacterSet* forcedCharacters = nullptr;
    DriverOptions driver;
    MemoryBudget* memory = nullptr; // what the file's tables and salvaged streams may hold; null: no limit
};

// The open document, handed to the caller before the filter runs.
struct OpenedDocument {
    DocumentFile& file;
    const CharacterChoice& characters;
};

// Where the filter's calls go: a sink of the caller's own, which takes them
// as they come, or else the sheets a grid sink rebuilds for a receiver.
struct ReadTarget {
    OutputSink* calls = nullptr;
    DocumentReceiver* sheets = nullptr;
    MemoryBudget* memory = nullptr; // what the rebuilt sheets may hold
    bool storedObjects = false;     // the objects' own storages are read from the file
};

struct DocumentRead {
    std::unique_ptr<DocumentFile> file; // null when it could not be opened
    CharacterChoice characters;
    std::unique_ptr<GridSink> grid; // the sheets' rebuilder, finished; null for the caller's own sink
    DriveResult run;
    ReadProblem problem; // none: the document was read
    // With salvage, where the reading stopped short of the document's end
    // (what came before it is kept); empty when it read to the end.
    std::string cut;
};

// Reads the document at request.path. target is called once the file is
// open, and may throw: its exceptions, and those of the receiver and of the
// memory budget, pass through. Every other problem is the result's.
DocumentRead readDocument(const FilterLibrary& filter, const ReadRequest& request,
                          const std::function<ReadTarget(const OpenedDocument&)>& target);

} // namespace sdc::host
