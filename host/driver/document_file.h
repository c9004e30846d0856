// Opens a document file for the filter: as an OLE2 storage when it is one,
// otherwise as a plain file handle, which the filter then refuses itself.
// With salvage, a damaged storage gives the streams that are left of it.
#pragma once

#include "host/compound/compound_salvage.h"
#include "host/streams/memory_storage.h"
#include "host/compound/ole2_storage.h"
#include "host/streams/plain_file_handle.h"

#include <memory>
#include <optional>
#include <string>

namespace sdc::host {

class DocumentFile {
public:
    // Throws StorageError when the file is missing, a directory or unreadable;
    // MemoryLimitError when its tables, or the streams a salvage gives back,
    // pass the document's memory budget (null: no limit), in which they count
    // for as long as this lives.
    explicit DocumentFile(const std::string& path, bool salvage = false, MemoryBudget* memory = nullptr);

    StreamHandle handle();
    bool isStructuredStorage() const { return storage_ != nullptr || recovered_ != nullptr; }
    // The sound storage; null for a salvaged one.
    Ole2Storage* storage() { return storage_.get(); }
    // What the salvage found, when it was asked for and the file is a damaged
    // storage; its streams are what the handle serves.
    const SalvagedFile* salvage() const { return salvage_ ? &*salvage_ : nullptr; }
    // Without salvage: why the compound file cannot be read as it stands
    // (its tables are damaged, or a stream of the document cannot be
    // trusted); empty for a sound file and for a file of another kind.
    const std::string& damage() const { return damage_; }
    // After a run: a stream the filter asked for could not be opened within
    // the memory budget (the filter saw it missing); throws that error.
    void rethrowFailure() const {
        if (storage_) storage_->rethrowFailure();
    }

private:
    std::unique_ptr<Ole2Storage> storage_;
    std::optional<SalvagedFile> salvage_;
    std::unique_ptr<MemoryStorage> recovered_;
    std::unique_ptr<PlainFileHandle> plain_;
    std::string damage_;
};

} // namespace sdc::host
