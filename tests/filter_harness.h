// Running the built filter over in-memory and real documents and taking its
// call trace, for golden-trace tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/driver/driver.h"
#include "host/driver/filter_library.h"
#include "host/streams/memory_storage.h"
#include "host/sinks/trace_sink.h"

namespace sdc::test {

// The filter under test, loaded once.
const host::FilterLibrary& Filter();

struct TraceRun {
    host::TraceAnswers answers{};
    host::MemoryStorageOptions storage{};
    host::DriverOptions driver{};
    bool textCallsAsChars = false;  // each OutText written as the OutChar lines it stands for
};

// The whole trace of one document, driven by the standard loop.
std::string Trace(const host::StreamMap& streams, const TraceRun& run = {});
std::string TraceFile(const std::string& path, const TraceRun& run = {});

// The lines after the first "= VwStreamSection 0": the cells of the document.
std::string AfterFirstSection(const std::string& trace);
// The lines of the first section call, from after "= VwStreamOpen 0" up to
// and including the first "= VwStreamSection" line.
std::string FirstSection(const std::string& trace);

// What every first sheet carries after its summary properties: the date
// base and the three formats.
extern const char* const kDateBaseAndFormats;

// The lines of a trace, each without its line feed.
std::vector<std::string> TraceLines(const std::string& trace);

// The lines of a trace joined back, for building expected traces.
std::string Lines(std::initializer_list<const char*> lines);

std::string SamplePath(const char* name);

// The lines of one cell as the trace shows them: a number cell in a format
// (0 general), a text cell (line feeds and tabs with calls of their own), and
// a run of skipped cells.
std::string Num(double value, int format = 0);
std::string Text(const std::string& text);
std::string Skip(int count);

}  // namespace sdc::test

namespace sdc::test {

// A sheet rebuilt from the calls as a host would: cells placed column by
// column, skipped cells advancing, each column TableInfo's row count long.
struct Sheet {
    std::string name;
    uint32_t rows = 0;
    uint32_t columns = 0;  // labels in the column list
    std::map<std::pair<uint32_t, uint32_t>, std::string> cells;  // (column, row) -> text or %.17g number
    std::map<std::pair<uint32_t, uint32_t>, int> formats;        // format numbers of number cells
    std::string at(const char* ref) const;                      // "B7"
};
std::vector<Sheet> Sheets(const std::string& trace);

}  // namespace sdc::test
