/*
 * Loads begin and end positions, pairs of 32-bit values, from a suffixed child stream into a
 * fixed-size list.
 */
#include "calc/damage_list.h"

#include <cstring>

#include "storage/child_stream.h"
#include "storage/cursor.h"

namespace sdc::calc {

void ReadDamageList(StreamHandle file, const char* streamName, DamageList* list) {
    list->count = 0;
    char name[64];
    const size_t n = std::strlen(streamName), suffix = sizeof SDC_DAMAGE_LIST_SUFFIX;
    // suffix counts the NUL, so name ends terminated; one too long leaves the list empty.
    if (n + suffix > sizeof name) return;
    std::memcpy(name, streamName, n);
    std::memcpy(name + n, SDC_DAMAGE_LIST_SUFFIX, suffix);
    BufferedReader* reader = nullptr;
    if (OpenChildReader(file, name, &reader) != ChildOpen::kOpened) return;
    Cursor c = StreamCursor(reader);
    for (;;) {
        const uint32_t begin = Read32(c), end = Read32(c);
        // A pair cut short by the stream's end is dropped whole.
        if (!Ok(c)) break;
        if (list->count == kMostDamagedStretches) {
            // A 33rd pair isn't stored: the 32nd keeps its begin and covers the rest, provided
            // pairs ascend.
            list->stretch[kMostDamagedStretches - 1].end = kStreamEnd;
            break;
        }
        list->stretch[list->count++] = DamagedStretch{begin, end};
    }
    CloseChildReader(&reader);
}

bool StreamDamaged(StreamHandle file, const char* streamName) {
    DamageList list;
    ReadDamageList(file, streamName, &list);
    return list.count != 0;
}

}  // namespace sdc::calc
