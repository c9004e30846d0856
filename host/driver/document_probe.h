// Looks at a document before and after the filter does, to tell a user what
// exactly is wrong with a file the filter refuses, and to learn the character
// set the document records for its texts.
#pragma once

#include "interface/filter_abi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sdc::host {

class Ole2Storage;

// The streams every document must have, in the order the filter opens them.
const std::vector<std::string>& requiredStreams();
// Those of them the storage's root lacks.
std::vector<std::string> missingRequiredStreams(const Ole2Storage& storage);

// Why the streams the filter reads cannot be trusted as the directory lists
// them, in words; empty when they can. A stream whose sector chain breaks
// off before the size its entry gives (a loop, a sector past the file or of
// another table) would reach the filter cut short, and a summary that does
// not begin with its title was read from other sectors (a damaged entry or
// small-stream table): either would lose or make up data without a word.
std::string untrustedStreams(const Ole2Storage& storage);

// The character-set code "SfxDocumentInfo" records: the u16 right after the
// protection flag (offset 5 + L, L the u16 at offset 0). Nothing when the
// stream is missing or too short. Read through the handle's child streams.
std::optional<uint16_t> recordedCharacterSetCode(StreamHandle document);

// What the compound file at path is, when its streams tell that it holds
// something else than a StarOffice Calc document ("an Excel 97-2003
// workbook (.xls), not a StarOffice Calc document"); empty otherwise.
std::string describeOtherStorage(const std::string& path);

} // namespace sdc::host
