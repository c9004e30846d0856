#include "filter_harness.h"

#include "host/document_file.h"

namespace sdc::test {

const host::FilterLibrary& Filter() {
    static host::FilterLibrary filter(SDC_FILTER_PATH);
    return filter;
}

std::string Trace(const host::StreamMap& streams, const TraceRun& run) {
    host::MemoryStorage storage(streams, run.storage);
    std::string trace;
    {
        host::TraceSink sink(trace, run.answers);
        host::runDocument(Filter(), storage.handle(), sink, run.driver);
    }
    return trace;
}

std::string TraceFile(const std::string& path, const TraceRun& run) {
    host::DocumentFile file(path);
    std::string trace;
    {
        host::TraceSink sink(trace, run.answers);
        host::runDocument(Filter(), file.handle(), sink, run.driver);
    }
    return trace;
}

std::string AfterFirstSection(const std::string& trace) {
    const std::string mark = "= VwStreamSection 0\n";
    size_t at = trace.find(mark);
    return at == std::string::npos ? std::string() : trace.substr(at + mark.size());
}

std::string FirstSection(const std::string& trace) {
    const std::string open = "= VwStreamOpen 0\n";
    size_t from = trace.find(open);
    if (from == std::string::npos) return {};
    from += open.size();
    size_t to = trace.find("= VwStreamSection", from);
    if (to == std::string::npos) return trace.substr(from);
    size_t end = trace.find('\n', to);
    return trace.substr(from, end + 1 - from);
}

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

std::string SamplePath(const char* name) { return std::string(SDC_SAMPLES_DIR) + "/" + name; }

}  // namespace sdc::test
