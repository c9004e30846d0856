/*
 * Maps the outcome of stat and access on a path to a StorageError kind; the first test that fails
 * decides which.
 */
#include "host/streams/storage_error.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace sdc::host {

void requireReadableFile(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        // ENOTDIR arises when a parent in the path is a file, as in "a.txt/b".
        if (errno == ENOENT || errno == ENOTDIR)
            throw StorageError(StorageError::Kind::NotFound, "no such file");
        throw StorageError(StorageError::Kind::CannotRead, std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode)) throw StorageError(StorageError::Kind::IsDirectory, "is a directory");
    if (!S_ISREG(info.st_mode)) throw StorageError(StorageError::Kind::NotRegularFile, "not a regular file");
    if (::access(path.c_str(), R_OK) != 0)
        throw StorageError(StorageError::Kind::CannotRead, std::strerror(errno));
}

} // namespace sdc::host
