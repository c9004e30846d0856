// The storages of a document's embedded objects, read from its compound
// file beside the streams the filter reads: each one's kind by its main
// stream, and the chart's settings or the formula's text in it.
#pragma once

#include "host/compound/compound_file.h"
#include "host/objects/document_objects.h"

namespace sdc::host {

// A storage's main stream larger than this is not read (its object keeps its
// kind and place, with a problem that says so).
constexpr uint64_t kMostObjectStreamBytes = 64u << 20;

// Reads the storage of that name directly under the root; nullopt when there
// is none. The file must outlive the lookup.
StoredObjectLookup storageLookup(const CompoundFile& file);

// The same over a storage's streams given by name, for tests and in-memory
// documents: nullopt when streams holds nothing for that storage.
StoredObject storedObjectOf(const std::vector<std::string>& streamNames,
                            const std::function<std::optional<std::vector<uint8_t>>(const std::string&)>& read);

} // namespace sdc::host
