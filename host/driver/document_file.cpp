#include "host/driver/document_file.h"

namespace sdc::host {

DocumentFile::DocumentFile(const std::string& path, bool salvage, MemoryBudget* memory) {
    if (salvage) {
        try {
            SalvagedFile found = salvageCompoundFile(path, memory);
            // A sound file is read as it would be without salvage.
            if (!found.damaged()) {
                try {
                    storage_ = std::make_unique<Ole2Storage>(path, memory);
                    return;
                } catch (const StorageError& error) {
                    if (error.kind() != StorageError::Kind::NotStructuredStorage) throw;
                    found.problems.push_back(std::string("the strict reader refuses it: ") + error.what());
                }
            }
            recovered_ = std::make_unique<MemoryStorage>(found.takeStreams());
            salvage_ = std::move(found);
            return;
        } catch (const StorageError& error) {
            if (error.kind() != StorageError::Kind::NotStructuredStorage) throw;
        }
        plain_ = std::make_unique<PlainFileHandle>(path);
        return;
    }
    try {
        storage_ = std::make_unique<Ole2Storage>(path, memory);
    } catch (const StorageError& error) {
        if (error.kind() != StorageError::Kind::NotStructuredStorage) throw;
        plain_ = std::make_unique<PlainFileHandle>(path);
    }
}

StreamHandle DocumentFile::handle() {
    if (storage_) return storage_->handle();
    if (recovered_) return recovered_->handle();
    return plain_->handle();
}

} // namespace sdc::host
