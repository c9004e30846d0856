// Temporary names that say whose they are, so that a later run can tell the
// leftovers of a run that was killed from the files of one still at work,
// and remove them.
//
// A temporary is ".NAME.part-OWNER-RANDOM" (a journal of files being put in
// place, ".NAME.part-OWNER-RANDOM.journal"), OWNER naming the process
// ("p" pid "t" start time "r" random letters). Before it makes the first such
// name in a folder, the process makes ".sdcconv-OWNER.lock" there and holds
// a lock on it (flock) for as long as it runs. The kernel lets go of the
// lock when the process ends however it ends, so a temporary whose owner's
// lock file is gone, or can be locked, was abandoned; one whose lock is
// held, or cannot be opened (another user's), is left alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <sys/types.h>

namespace sdc::conv {

// This process's OWNER part.
const std::string& temporaryOwner();

// Makes and locks this process's lock file in the folder, unless it holds
// one there already. Call before making a temporary name there, with
// TemporaryNames::lock() held. 0, or the error number when the folder takes
// no file.
int claimFolder(int directory);
// A claim is over (its temporary renamed or removed): the lock file goes
// with the folder's last. With TemporaryNames::lock() held.
void releaseFolder(int directory);

// A hidden temporary name for an output named name, marked with this
// process and never longer than nameMax bytes (name is cut, between
// characters, to make room). kind: "" for a file, ".journal" for a journal.
std::string temporaryName(const std::string& name, size_t nameMax, const std::string& kind = "");

// A file a journal lists: put in place under name, as it was written, and
// the hidden name that keeps the file it replaces until the document is in
// place (empty when there was none).
struct JournalEntry {
    std::string name;
    dev_t device;
    ino_t inode;
    off_t size;
    std::string previous = {};
};

// Gives the plain file now at name a second, hidden name (registered for
// removal on Ctrl-C, as a temporary of this process), so that it can be put
// back should the document replacing it not be put in place whole; empty
// when nothing is there, or the folder takes no second name (the file is
// then replaced without a way back, as a single output is).
std::string keepPrevious(int directory, const std::string& name, size_t nameMax);
// The document is in place: the earlier file's second name goes.
void dropPrevious(int directory, const std::string& previous);

// Writes a journal of the files about to be put in place in the folder,
// under a temporary name it returns (registered for removal on Ctrl-C).
// Throws OutputError.
std::string writeJournal(int directory, const std::string& name, size_t nameMax,
                         const std::vector<JournalEntry>& entries);

// What undoing a journal did to the files it lists.
struct Undone {
    uint64_t removed = 0;  // files put in place that had no earlier file
    uint64_t restored = 0; // files put in place whose earlier file is back
};

// Undoes a journal: every file of it still as it was written (the document's
// files that were put in place before the run stopped) goes, the earlier file
// it replaced back in its place; an earlier file's second name goes where it
// was not replaced. Then the journal goes.
Undone undoJournal(int directory, const std::string& journal);

// What removeAbandoned removed.
struct Abandoned {
    uint64_t temporaries = 0; // temporary files and lock files of runs that ended
    uint64_t unfinished = 0;  // files a stopped run had put in place of a document it never finished
    uint64_t restored = 0;    // of those, files that replaced an earlier one, which is back
    bool any() const { return temporaries + unfinished != 0; }
};

// Removes what runs that ended without finishing left in the folder.
Abandoned removeAbandoned(int directory);
// The same, the first time this process asks of the folder; nothing after.
Abandoned removeAbandonedOnce(int directory);

// "removed 3 temporary files and 2 files of a document whose conversion was
// stopped, left in out by runs that ended unfinished" (empty for none).
std::string abandonedText(const Abandoned& removed, const std::string& folder);

} // namespace sdc::conv
