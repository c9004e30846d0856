// trace: every output call of the filter, one line each, written as it comes.
#pragma once

#include "document_writer.h"
#include "output_target.h"

#include "host/sinks/trace_sink.h"

namespace sdc::conv {

class TraceWriter final : public DocumentWriter {
public:
    explicit TraceWriter(OutputTarget& target) : target_(target), sink_(target.file()) {}

    void sheetDone(host::Sheet&) override {}
    host::OutputSink* callSink() override { return &sink_; }
    void finish() override {
        if (!sink_.flush()) throw writeError(target_, 0);
        target_.commit();
    }

private:
    OutputTarget& target_;
    host::TraceSink sink_;
};

} // namespace sdc::conv
