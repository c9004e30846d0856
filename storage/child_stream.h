// Opening a named child stream of the document with a reader over it, and
// releasing it again: the reader first, then its handle.
#pragma once

#include "storage/buffered_reader.h"

namespace sdc {

enum class ChildOpen { kOpened, kNoStream, kNoReader };

// On kNoReader the child handle has already been closed again.
ChildOpen OpenChildReader(StreamHandle file, const char* name, BufferedReader** reader);

// Destroys the reader, closes its handle and empties the field; safe when empty.
void CloseChildReader(BufferedReader** reader);

}  // namespace sdc
