// Opens a document file for the filter: as an OLE2 storage when it is one,
// otherwise as a plain file handle, which the filter then refuses itself.
#pragma once

#include "host/ole2_storage.h"
#include "host/plain_file_handle.h"

#include <memory>
#include <string>

namespace sdc::host {

class DocumentFile {
public:
    // Throws StorageError when the file is missing, a directory or unreadable.
    explicit DocumentFile(const std::string& path);

    StreamHandle handle();
    bool isStructuredStorage() const { return storage_ != nullptr; }
    Ole2Storage* storage() { return storage_.get(); }

private:
    std::unique_ptr<Ole2Storage> storage_;
    std::unique_ptr<PlainFileHandle> plain_;
};

} // namespace sdc::host
