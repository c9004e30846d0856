/*
 * Binds a child stream and its reader into one pointer: opening yields both or neither, and
 * closing gives back both.
 */
#include "storage/child_stream.h"

#include <cstring>

namespace sdc {

ChildOpen OpenChildReader(StreamHandle file, const char* name, BufferedReader** reader) {
    ChildStreamSpec spec;
    std::memset(&spec, 0, sizeof spec);
    spec.parent = file;
    // Copying stops one short of the field, which the memset zeroed, so a longer name is cut but
    // still terminated.
    std::strncpy(spec.name, name, sizeof spec.name - 1);

    StreamHandle child = nullptr;
    if (file->openChild(&child, kOpenChildRequest, &spec, kOpenChildFlag) != 0 || child == nullptr) {
        return ChildOpen::kNoStream;
    }
    *reader = ReaderCreate(child);
    if (*reader == nullptr) {
        child->close(child);
        return ChildOpen::kNoReader;
    }
    return ChildOpen::kOpened;
}

void CloseChildReader(BufferedReader** reader) {
    if (*reader == nullptr) return;
    StreamHandle handle = ReaderDestroy(*reader);
    *reader = nullptr;
    handle->close(handle);
}

}  // namespace sdc
