// An output file that appears whole or not at all. It is made without a name
// in its directory (O_TMPFILE), written through its own descriptor, and
// linked into place on commit; where the file system cannot make a file
// without a name, a hidden temporary name stands in. Every name is made and
// renamed relative to the directory opened, and what is renamed is checked
// to be the file written.
#pragma once

#include "output_directory.h"
#include "temporary_owner.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace sdc::conv {

// A failure to write an output, with the words for the user.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What commit() does with a file already at the target.
enum class Existing { Replace, Keep };

// An output kept because a file of its name was there already.
class OutputExists : public OutputError {
public:
    using OutputError::OutputError;
};

class AtomicFile {
public:
    // Starts the file; throws OutputError when the directory does not take it.
    AtomicFile(std::shared_ptr<const OutputDirectory> directory, std::string name, Existing existing);
    ~AtomicFile(); // removes what was written unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::filesystem::path& target() const { return target_; }
    // The open file, for writers that write through stdio.
    std::FILE* file() { return file_; }
    // A path that opens this very file again, for a library that insists on
    // opening its output by name: the descriptor's, not a directory entry.
    std::string reopenPath() const;

    // Gives up the descriptor until commit, for outputs kept by the hundred:
    // the file gets a hidden temporary name. Throws OutputError.
    void park();
    // Flushes, and puts the file in place under its name; throws
    // OutputError (OutputExists when Existing::Keep finds a file there).
    void commit();
    void abandon();
    // The file as a journal of files being put in place lists it (its size
    // as last flushed: call after park).
    JournalEntry journalEntry() const { return {name_, device_, inode_, size_}; }

private:
    void flush();
    void nameTemporarily(); // the file without a name gets a hidden one
    void renameIntoPlace();
    bool writeIntoDevice(); // the target is a device or a pipe: written into, never replaced
    void checkIsOurs(const std::string& name) const;
    std::string temporaryName() const;
    [[noreturn]] void fail(const std::string& what, int error);

    std::shared_ptr<const OutputDirectory> directory_;
    std::string name_;
    std::filesystem::path target_; // for messages
    Existing existing_;
    std::FILE* file_ = nullptr;
    std::string temporary_; // the hidden name, while it has one
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t size_ = 0; // as last flushed
    bool committed_ = false, abandoned_ = false;
};

} // namespace sdc::conv
