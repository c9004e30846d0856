/*
 * Runs the filter over a document, records its calls as lines of text, and helps tests to cut,
 * predict and interpret that text. Trace and TraceFile share one loaded filter and differ in where
 * the document comes from. Their result can be narrowed to the first section call or to what
 * follows it, then compared with expected text put together by Num, Text, Skip and Lines, which
 * must match the sink's wording exactly. Sheets goes the other way and replays the calls into
 * tables of cells, which Sheet::at looks up by reference.
 */
#include "filter_harness.h"
#include "sample_files.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "host/driver/document_file.h"

namespace sdc::test {

const host::FilterLibrary& Filter() {
    // The library is loaded on the first call and kept until the program ends. If the load throws,
    // the next call tries again.
    static host::FilterLibrary filter(SDC_FILTER_PATH);
    return filter;
}

std::vector<std::string> TraceLines(const std::string& trace) {
    std::vector<std::string> lines;
    std::istringstream in(trace);
    // Empty lines are kept, a last line without a line feed still counts, and a final line feed
    // adds no extra empty line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Trace(const host::StreamMap& streams, const TraceRun& run) {
    host::MemoryStorage storage(streams, run.storage);
    std::string trace;
    {
        // The sink writes into trace, so the inner block ends its life before the string is
        // returned.
        host::TraceSink sink(trace, run.answers);
        // The option is the negation of what the sink is told. Text and Sheets know OutChar lines
        // but no OutText lines, so traces meant for them need textCallsAsChars wherever the filter
        // sends OutText.
        sink.showTextCalls(!run.textCallsAsChars);
        host::runDocument(Filter(), storage.handle(), sink, run.driver);
    }
    return trace;
}

// Works like Trace but opens a file on disk, so run.storage has no effect here.
std::string TraceFile(const std::string& path, const TraceRun& run) {
    host::DocumentFile file(path);
    std::string trace;
    {
        host::TraceSink sink(trace, run.answers);
        sink.showTextCalls(!run.textCallsAsChars);
        host::runDocument(Filter(), file.handle(), sink, run.driver);
    }
    return trace;
}

std::string AfterFirstSection(const std::string& trace) {
    // The mark includes the result 0, so a section call that answered anything else is passed
    // over. No such line gives an empty string, the same as a trace that ends right after it.
    const std::string mark = "= VwStreamSection 0\n";
    size_t at = trace.find(mark);
    return at == std::string::npos ? std::string() : trace.substr(at + mark.size());
}

std::string FirstSection(const std::string& trace) {
    const std::string open = "= VwStreamOpen 0\n";
    size_t from = trace.find(open);
    if (from == std::string::npos) return {};
    from += open.size();
    // Searched without a result number, so a failed section call ends the part as well.
    size_t to = trace.find("= VwStreamSection", from);
    if (to == std::string::npos) return trace.substr(from);
    size_t end = trace.find('\n', to);
    // The +1 keeps the line feed. If the last line has none, end is npos, end + 1 wraps to 0 and
    // the count becomes huge, which substr cuts down to the rest of the trace.
    return trace.substr(from, end + 1 - from);
}

// The extern declaration in the header is what makes this const pointer visible to other files.
// Characters 47, 58 and 32 are slash, colon and space, and the third format is the first, a space
// and the second.
const char* const kDateBaseAndFormats =
    "OutSetAttribute 84 2415019 0 0\n"
    "OutTagBegin 0xA0100000 1 null\n"
    "OutSpecialChar 291\nOutChar 47\nOutSpecialChar 289\nOutChar 47\nOutSpecialChar 296\n"
    "OutTagEnd 0xA0100000 1\n"
    "OutTagBegin 0xA0100000 2 null\n"
    "OutSpecialChar 297\nOutChar 58\nOutSpecialChar 299\nOutChar 58\nOutSpecialChar 301\nOutChar 32\n"
    "OutSpecialChar 303\n"
    "OutTagEnd 0xA0100000 2\n"
    "OutTagBegin 0xA0100000 3 null\n"
    "OutSpecialChar 291\nOutChar 47\nOutSpecialChar 289\nOutChar 47\nOutSpecialChar 296\nOutChar 32\n"
    "OutSpecialChar 297\nOutChar 58\nOutSpecialChar 299\nOutChar 58\nOutSpecialChar 301\nOutChar 32\n"
    "OutSpecialChar 303\n"
    "OutTagEnd 0xA0100000 3\n";

std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

std::string SamplePath(const char* name) { return sample_files::Path(name); }

// The hex digits follow the bytes as they lie in memory. On a little-endian machine Num(1) gives
// 000000000000f03f and then 1.
std::string Num(double value, int format) {
    uint8_t bytes[8];
    std::memcpy(bytes, &value, 8);
    char hex[17];
    // Each call writes two digits and a NUL, which the next call overwrites, so 16 digits and one
    // NUL fill the 17 bytes.
    for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    char number[40];
    // Seventeen digits identify a double exactly, so 0.1 appears as 0.10000000000000001.
    std::snprintf(number, sizeof number, "%.17g", value);
    std::string cell = format == 0 ? "OutDataCell 0 0 0\n" : "OutDataCell 2 0 " + std::to_string(format) + "\n";
    return cell + "OutDataValue 4 0 " + hex + " " + number + "\nOutSpecialChar 13\nOutBreak 4 0\n";
}

std::string Text(const std::string& text) {
    std::string lines = "OutTextCell 0 0 0\n";
    // Reading the bytes as unsigned keeps those above 127 positive: 0xFC becomes 252, not -4.
    for (unsigned char c : text) {
        if (c == '\n') lines += "OutBreak 1 0\n";
        else if (c == '\t') lines += "OutSpecialChar 1\n";
        else lines += "OutChar " + std::to_string(c) + "\n";
    }
    return lines + "OutSpecialChar 13\nOutBreak 4 0\n";
}

std::string Skip(int count) { return "OutSkipCells " + std::to_string(count) + " 0 0 0\n"; }

}  // namespace sdc::test

#include <sstream>

namespace sdc::test {

// Letters count in base 26 with A as 1, so "AB7" gives 1 * 26 + 2 = 28 and looks up column 27, row
// 6, both from zero. The reference needs capital letters and a row of at least 1. A missing cell
// reads the same as an empty text cell.
std::string Sheet::at(const char* ref) const {
    uint32_t column = 0;
    const char* p = ref;
    while (*p >= 'A' && *p <= 'Z') column = column * 26 + uint32_t(*p++ - 'A' + 1);
    uint32_t row = uint32_t(std::atoi(p));
    auto it = cells.find({column - 1, row - 1});
    return it == cells.end() ? std::string() : it->second;
}

std::vector<Sheet> Sheets(const std::string& trace) {
    std::vector<Sheet> sheets;
    std::istringstream in(trace);
    uint32_t column = 0, row = 0;
    bool inText = false, inNumber = false, begun = false;
    std::string text;
    int format = 0;
    // Carries rows beyond the column's end into the next columns: with 100 rows, row 250 becomes
    // row 50 two columns on. Without the test for zero rows the loop would never end before
    // OutTableInfo has arrived.
    auto settle = [&] {
        while (!sheets.empty() && sheets.back().rows > 0 && row >= sheets.back().rows) {
            row -= sheets.back().rows;
            ++column;
        }
    };
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string call;
        words >> call;
        if (call == "OutSectionType") {
            int a, flag;
            words >> a >> flag;
            // Only flag 0 starts a new sheet. Other section types leave the current sheet and
            // position as they are.
            if (flag == 0) {
                sheets.emplace_back();
                column = row = 0;
            }
        } else if (call == "OutSectionName" && !sheets.empty()) {
            // "OutSectionName " takes 15 characters. Starting at 16 and taking 17 less than the
            // length also drops one enclosing character on each side of the name.
            sheets.back().name = line.substr(16, line.size() - 17);
        } else if (call == "OutColumnLabel" && !sheets.empty()) {
            ++sheets.back().columns;
        } else if (call == "OutTableInfo" && !sheets.empty()) {
            uint32_t size, rows;
            words >> size >> rows;
            sheets.back().rows = rows;
        } else if (call == "OutSkipCells") {
            uint32_t n;
            words >> n;
            row += n;
            settle();
        } else if (call == "OutTextCell") {
            inText = begun = true;
            text.clear();
        } else if (call == "OutDataCell") {
            int kind, zero, sub;
            words >> kind >> zero >> sub;
            inNumber = begun = true;
            format = kind == 0 ? 0 : sub;
        } else if (call == "OutDataValue") {
            std::string k, z, hex, value;
            words >> k >> z >> hex >> value;
            text = value;
        } else if (call == "OutChar" && inText) {
            int c;
            words >> c;
            text += char(c);
        } else if (call == "OutSpecialChar" && inText) {
            int c;
            words >> c;
            // Other special characters are dropped, among them the 13 that Num and Text put before
            // a cell's closing break.
            if (c == 1) text += '\t';
        } else if (call == "OutBreak") {
            int kind;
            words >> kind;
            if (kind == 1 && inText) text += '\n';
            if (kind == 4 && !sheets.empty()) {
                // A closing break stores a cell and moves down only if a cell was begun, so a
                // stray one leaves the position alone.
                if (begun) {
                    sheets.back().cells[{column, row}] = text;
                    if (inNumber) sheets.back().formats[{column, row}] = format;
                    ++row;
                    settle();
                }
                inText = inNumber = begun = false;
                text.clear();
            }
        }
    }
    return sheets;
}

}  // namespace sdc::test
