#include "xlsx_boolean_results.h"

#include <algorithm>
#include <memory>

namespace sdc::conv {

std::string cellReference(uint32_t row, uint32_t column) {
    std::string letters;
    for (uint64_t n = uint64_t(column) + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters + std::to_string(uint64_t(row) + 1);
}

std::function<void(std::string_view, std::string&)> booleanResultMarker(
    std::vector<std::pair<uint32_t, uint32_t>> cells) {
    // The sheet's cells come row by row, each row's by column: each cell's
    // start tag is looked for after the one before. Text in the part is
    // escaped, so "<c r=" starts a cell wherever it stands.
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    struct State {
        std::vector<std::string> tags;
        size_t next = 0;
        std::string pending; // the end of what came, where the next tag may begin
    };
    auto state = std::make_shared<State>();
    for (const auto& [row, column] : cells) state->tags.push_back("<c r=\"" + cellReference(row, column) + "\"");
    return [state](std::string_view chunk, std::string& out) {
        State& s = *state;
        const bool last = chunk.empty();
        s.pending.append(chunk);
        size_t from = 0;
        for (; s.next < s.tags.size(); ++s.next) {
            const size_t at = s.pending.find(s.tags[s.next], from);
            if (at == std::string::npos) break;
            const size_t after = at + s.tags[s.next].size();
            out.append(s.pending, from, after - from);
            out += " t=\"b\"";
            from = after;
        }
        // Keep what could be the start of the next tag.
        const size_t keep = last || s.next == s.tags.size() ? 0 : s.tags[s.next].size() - 1;
        const size_t upTo = std::max(from, s.pending.size() > keep ? s.pending.size() - keep : 0);
        out.append(s.pending, from, upTo - from);
        s.pending.erase(0, upTo);
    };
}

} // namespace sdc::conv
