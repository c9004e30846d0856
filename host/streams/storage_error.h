// Why a document file could not be opened, with a message fit for users.
#pragma once

#include <stdexcept>
#include <string>

namespace sdc::host {

class StorageError : public std::runtime_error {
public:
    enum class Kind {
        NotFound,             // no such file
        IsDirectory,          // a directory where a file was expected
        NotRegularFile,       // a device, socket, ...
        CannotRead,           // permissions or an I/O error
        NotStructuredStorage, // readable, but not an OLE2 compound file
    };
    StorageError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Throws StorageError unless path names a regular file this process can read.
void requireReadableFile(const std::string& path);

} // namespace sdc::host
