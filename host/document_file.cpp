/*
 * Only the refusal that the file is no structured storage leads to the plain handle; other errors
 * leave the constructor, so handle() has one to serve.
 */
#include "host/document_file.h"

namespace sdc::host {

DocumentFile::DocumentFile(const std::string& path) {
    try {
        storage_ = std::make_unique<Ole2Storage>(path);
    } catch (const StorageError& error) {
        if (error.kind() != StorageError::Kind::NotStructuredStorage) throw;
        plain_ = std::make_unique<PlainFileHandle>(path);
    }
}

StreamHandle DocumentFile::handle() {
    return storage_ ? storage_->handle() : plain_->handle();
}

} // namespace sdc::host
