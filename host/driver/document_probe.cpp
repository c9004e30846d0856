#include "host/driver/document_probe.h"

#include "host/compound/ole2_storage.h"
#include "host/driver/file_kind.h"

#include "calc/file_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace sdc::host {

namespace {

// Reads up to count bytes, fewer at the end of the stream.
size_t readSome(StreamHandle stream, unsigned char* out, size_t count) {
    size_t total = 0;
    while (total < count) {
        uint32_t got = 0;
        if (stream->read(stream, out + total, static_cast<uint32_t>(count - total), &got) != 0 || got == 0) break;
        total += got;
    }
    return total;
}

using ChildStream = std::unique_ptr<StreamHandleRecord, int32_t (*)(StreamHandle)>;

// A child stream of the document by name, closed when it goes; null when it
// cannot be opened.
ChildStream openChildStream(StreamHandle document, const char* name) {
    ChildStream none(nullptr, nullptr);
    if (!document || !document->openChild) return none;
    ChildStreamSpec spec{};
    spec.parent = document;
    std::strncpy(spec.name, name, sizeof spec.name - 1);
    StreamHandle child = nullptr;
    if (document->openChild(&child, kOpenChildRequest, &spec, kOpenChildFlag) != 0 || !child) return none;
    return ChildStream(child, child->close);
}

} // namespace

const std::vector<std::string>& requiredStreams() {
    static const std::vector<std::string> names = {calc::kStreamDocument, calc::kStreamStyles, calc::kStreamProperties};
    return names;
}

std::vector<std::string> missingRequiredStreams(const Ole2Storage& storage) {
    const std::vector<std::string> present = storage.rootChildNames();
    std::vector<std::string> missing;
    for (const std::string& name : requiredStreams())
        if (std::find(present.begin(), present.end(), name) == present.end()) missing.push_back(name);
    return missing;
}

std::optional<uint16_t> recordedCharacterSetCode(StreamHandle document) {
    const ChildStream stream = openChildStream(document, calc::kStreamProperties);
    if (!stream) return std::nullopt;
    StreamHandle child = stream.get();

    unsigned char head[2];
    if (readSome(child, head, 2) != 2) return std::nullopt;
    const uint32_t headerLength = head[0] | head[1] << 8;
    // The title, two bytes and the protection flag; then the code.
    const uint32_t codeAt = 2 + headerLength + calc::kInfoBytesBeforeFlag + 1;
    if (child->seek(child, kSeekFromStart, static_cast<int32_t>(codeAt)) != 0) return std::nullopt;
    unsigned char code[2];
    if (readSome(child, code, 2) != 2) return std::nullopt;
    return static_cast<uint16_t>(code[0] | code[1] << 8);
}

std::string describeOtherStorage(const std::string& path) {
    try {
        const std::string kind = compoundFileKind(Ole2Storage(path).rootChildNames());
        return kind.empty() ? std::string() : kind + ", not a StarOffice Calc document";
    } catch (const StorageError&) {
        return {};
    }
}

} // namespace sdc::host
