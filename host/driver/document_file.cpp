/*
 * Chooses one of three sources for a document's streams: the strict storage, the streams a salvage
 * recovered, or the plain file. With salvage, the strict reader is tried only when the salvage
 * found no damage, and its refusal falls back to the recovered streams. Without salvage the strict
 * reader comes first, and doubts about the file are kept as text. Other storage errors leave the
 * constructor.
 */
#include "host/driver/document_file.h"

#include "host/compound/compound_format.h"
#include "host/driver/document_probe.h"

#include <cstdio>
#include <cstring>

namespace sdc::host {

namespace {

// A file that cannot be opened, or is shorter than the signature, counts as having none.
bool hasCompoundSignature(const std::string& path) {
    unsigned char head[sizeof cfb::kSignature] = {};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    return file && std::fread(head, 1, sizeof head, file.get()) == sizeof head &&
           std::memcmp(head, cfb::kSignature, sizeof head) == 0;
}

} // namespace

DocumentFile::DocumentFile(const std::string& path, bool salvage, MemoryBudget* memory) {
    if (salvage) {
        try {
            SalvagedFile found = salvageCompoundFile(path, memory);
            // A sound file is read as it would be without salvage.
            if (!found.damaged()) {
                try {
                    storage_ = std::make_unique<Ole2Storage>(path, memory);
                    const std::string untrusted = untrustedStreams(*storage_);
                    if (untrusted.empty()) return;
                    // handle() prefers storage_, so it has to be empty for the recovered streams
                    // to be served.
                    storage_.reset();
                    found.problems.push_back("the strict reader refuses it: " + untrusted);
                } catch (const StorageError& error) {
                    if (error.kind() != StorageError::Kind::NotStructuredStorage) throw;
                    found.problems.push_back(std::string("the strict reader refuses it: ") + error.what());
                }
            }
            // The streams are taken out first, as found is then moved into salvage_ to keep the
            // report.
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
        damage_ = untrustedStreams(*storage_);
    } catch (const StorageError& error) {
        if (error.kind() != StorageError::Kind::NotStructuredStorage) throw;
        // A compound file's own refusal says what is damaged; any other file
        // goes to the filter, which refuses it, and is then told by its bytes.
        if (hasCompoundSignature(path)) damage_ = error.what();
        plain_ = std::make_unique<PlainFileHandle>(path);
    }
}

StreamHandle DocumentFile::handle() {
    if (storage_) return storage_->handle();
    if (recovered_) return recovered_->handle();
    return plain_->handle();
}

} // namespace sdc::host
