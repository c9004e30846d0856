// An output file that appears whole or not at all: written under a temporary
// name in the target's directory, renamed over the target on commit, removed
// when the work fails or is abandoned.
#pragma once

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace sdc::conv {

// A failure to write an output, with the words for the user.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AtomicFile {
public:
    // Creates the temporary file; throws OutputError when the directory does
    // not take it.
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile(); // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporaryPath() const { return temporary_; }
    // The open temporary file, for writers that write through stdio.
    std::FILE* file() { return file_; }
    // Flushes and closes the stdio file before the commit; throws OutputError.
    void close();
    // Closes the stdio file unchecked, for writers that write the temporary
    // path themselves.
    void closeFile();

    // Flushes, closes and renames over the target; throws OutputError.
    void commit();
    void abandon();

private:
    std::filesystem::path target_, temporary_;
    std::FILE* file_ = nullptr;
    bool committed_ = false, abandoned_ = false;
};

} // namespace sdc::conv
