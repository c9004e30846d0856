/*
 * Tells what an embedded object is by which streams its storage has, and reads the chart settings
 * or formula text from the main one. storageLookup gives storedObjectOf the stream names and a
 * reader for one storage of the compound file; failures to read come back as a problem text beside
 * the kind, not as a missing storage.
 */
#include "host/objects/object_storages.h"

#include "calc/file_format.h"
#include "host/objects/formula_object.h"

#include <algorithm>
#include <memory>
#include <set>

namespace sdc::host {

StoredObject storedObjectOf(const std::vector<std::string>& streamNames,
                            const std::function<std::optional<std::vector<uint8_t>>(const std::string&)>& read) {
    auto has = [&](const char* name) { return std::find(streamNames.begin(), streamNames.end(), name) != streamNames.end(); };
    StoredObject stored;
    // The chart stream is looked for first, so a storage with both streams is a chart. The kind is
    // set before reading and stays when the content fails.
    if (has(calc::kStreamChart)) {
        stored.kind = ObjectKind::Chart;
        const auto bytes = read(calc::kStreamChart);
        if (!bytes) stored.problem = "its chart stream is too large or does not read";
        else if (!(stored.chart = readChartSettings(*bytes))) stored.problem = "its chart settings do not read";
    } else if (has(calc::kStreamFormula)) {
        stored.kind = ObjectKind::Formula;
        const auto bytes = read(calc::kStreamFormula);
        if (!bytes) stored.problem = "its formula stream is too large or does not read";
        else if (!(stored.formula = formulaObjectText(*bytes))) stored.problem = "its formula's text does not read";
    } else if (streamNames.empty()) { // a storage of another kind holds streams of its own
        stored.problem = "its storage is empty, or its entries in the file's directory do not read";
    }
    return stored;
}

StoredObjectLookup storageLookup(const CompoundFile& file) {
    // Shared, because a std::function may be copied: the copies use one set of names, gathered
    // here once. The file itself is held by reference.
    auto storages = std::make_shared<std::set<std::string, std::less<>>>();
    for (std::string& name : file.rootStorageNames()) storages->insert(std::move(name));
    return [&file, storages](std::string_view name) -> std::optional<StoredObject> {
        if (storages->find(name) == storages->end()) return std::nullopt;
        const std::string storage(name);
        return storedObjectOf(file.childNamesIn(storage), [&](const std::string& stream) -> std::optional<std::vector<uint8_t>> {
            const auto info = file.findStreamIn(storage, stream);
            // The size is checked before the buffer is made, so a huge size in a damaged directory
            // does not become a huge allocation.
            if (!info || info->size > kMostObjectStreamBytes) return std::nullopt;
            std::vector<uint8_t> bytes(size_t(info->size));
            // A short read counts as a failure; a partly filled buffer is not passed on.
            if (file.read(*info, 0, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
            return bytes;
        });
    };
}

} // namespace sdc::host
