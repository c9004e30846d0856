// Ctrl-C and SIGTERM: every temporary file that has a name is removed, the
// files of a document being put in place that already are (as its journal
// lists them) too, then the program exits 130 or 143. Outputs not yet
// renamed into place have no name at all (they vanish with the process); the
// few moments an output or a parked temporary has a hidden name, it is listed
// here.
#pragma once

#include <mutex>
#include <string>

namespace sdc::conv {

// Blocks the signals in this thread and every thread made after, and starts
// the thread that waits for them; a thread made before (by a runtime) that
// receives one passes it on. Call before any other thread of ours starts.
void catchInterruptions();

// The names of temporary files in directories (by descriptor) to remove
// when the program is interrupted.
class TemporaryNames {
public:
    // Held while a name is made, renamed or removed, so that the program
    // never exits between the two.
    static std::recursive_mutex& lock();
    // Both with lock() held. A directory listed is removed after the files.
    static void add(int directory, const std::string& name);
    static void remove(int directory, const std::string& name);
    // A journal of files being put in place: undone, then removed.
    static void addJournal(int directory, const std::string& name);
    static void removeJournal(int directory, const std::string& name);
};

} // namespace sdc::conv
