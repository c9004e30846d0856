// The folder outputs go to, opened once: every output is made and renamed
// inside the folder that was opened, whatever happens to its path, and a
// path that comes to name another folder (or a link) fails the output.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>

namespace sdc::conv {

// What an output whose name is a FIFO, a socket or a device gets. A name
// the user gave (-o /dev/stdout, -o a-pipe) is written into; one the program
// chose in an output folder is refused, so that nothing planted there can
// make a batch wait for a reader.
enum class SpecialFiles { WrittenInto, Refused };

class OutputDirectory {
public:
    // Opens the directory the path names (following links in the path as
    // given). Nothing, with error set, when it cannot be opened.
    static std::shared_ptr<const OutputDirectory> open(const std::filesystem::path& path, std::string& error,
                                                       SpecialFiles special = SpecialFiles::WrittenInto);
    ~OutputDirectory();
    OutputDirectory(const OutputDirectory&) = delete;
    OutputDirectory& operator=(const OutputDirectory&) = delete;

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // The longest file name the directory takes, in bytes.
    size_t nameMax() const { return nameMax_; }
    // Throws OutputError when the path no longer leads to the directory opened.
    void checkInPlace() const;
    SpecialFiles specialFiles() const { return special_; }
    // Throws OutputError when the name in it is a FIFO, a socket or a
    // device and such names are refused here. Never opens it.
    void checkNotSpecial(const std::string& name) const;

private:
    OutputDirectory(std::filesystem::path path, int fd, SpecialFiles special);
    std::filesystem::path path_;
    int fd_;
    SpecialFiles special_;
    dev_t device_;
    ino_t inode_;
    size_t nameMax_;
};

// Makes the folder the path names and its missing parents, as mkdir -p
// does. Empty when it is there or was made; else why not, naming what stands
// in the way ("out.sdc is a file, not a directory").
std::string makeDirectories(const std::filesystem::path& path);

} // namespace sdc::conv
