// A host routine that calls back into the filter while a walk is in progress
// on the same instance: every such call is refused and changes nothing, so the
// walk goes on over the document it started with and the trace is the one of
// an undisturbed run. Under ASan this is also the proof that a close or free
// from inside a routine no longer pulls the readers from under the cell walk.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "filter/filter_instance.h"
#include "filter_harness.h"
#include "host/services/host_control.h"
#include "sdc/fixtures/document.h"

namespace sdc::test {
namespace {

// Forwards every output call to a trace and, before forwarding, runs the hook.
class CallingBackSink final : public host::OutputSink {
public:
    CallingBackSink(std::string& trace, std::function<void()> hook) : trace_(trace), hook_(std::move(hook)) {}

    int32_t outChar(int32_t code) override { return hook_(), trace_.outChar(code); }
    int32_t outSpecialChar(int32_t code) override { return hook_(), trace_.outSpecialChar(code); }
    int32_t outBreak(int32_t kind, int32_t zero) override { return hook_(), trace_.outBreak(kind, zero); }
    int32_t outColumnListBegin() override { return hook_(), trace_.outColumnListBegin(); }
    int32_t outColumnListEnd() override { return hook_(), trace_.outColumnListEnd(); }
    int32_t outSectionType(int32_t type, int32_t flag, int32_t zero) override {
        return hook_(), trace_.outSectionType(type, flag, zero);
    }
    int32_t outSectionName(const char* name) override { return hook_(), trace_.outSectionName(name); }
    int32_t outTableInfo(const uint32_t* info) override { return hook_(), trace_.outTableInfo(info); }
    int32_t outTagBegin(uint32_t tag, int32_t item, const int32_t* itemCopy) override {
        return hook_(), trace_.outTagBegin(tag, item, itemCopy);
    }
    int32_t outTagEnd(uint32_t tag, int32_t item) override { return hook_(), trace_.outTagEnd(tag, item); }
    int32_t outColumnLabel(const uint16_t* codes, int32_t characterSet, int32_t count, uint32_t* word) override {
        return hook_(), trace_.outColumnLabel(codes, characterSet, count, word);
    }
    int32_t outColumnSetting(int32_t setting, uint32_t word, int32_t kind) override {
        return hook_(), trace_.outColumnSetting(setting, word, kind);
    }
    int32_t outSkipCells(int32_t count, int32_t a, int32_t b, int32_t c) override {
        return hook_(), trace_.outSkipCells(count, a, b, c);
    }
    int32_t outTextCell(int32_t a, int32_t b, int32_t c) override { return hook_(), trace_.outTextCell(a, b, c); }
    int32_t outDataCell(int32_t kind, int32_t zero, int32_t subKind) override {
        return hook_(), trace_.outDataCell(kind, zero, subKind);
    }
    int32_t outDataValue(int32_t kind, int32_t zero, const void* value) override {
        return hook_(), trace_.outDataValue(kind, zero, value);
    }
    int32_t outSetAttribute(int32_t attribute, int32_t value, int32_t a, int32_t b) override {
        return hook_(), trace_.outSetAttribute(attribute, value, a, b);
    }
    int32_t outExtension(uint16_t number, const uint32_t* values, int32_t count, const char* text) override {
        return hook_(), trace_.outExtension(number, values, count, text);
    }
    void entryResult(host::EntryPoint entry, int32_t result) override { trace_.entryResult(entry, result); }
    void flush() { trace_.flush(); }

private:
    host::TraceSink trace_;
    std::function<void()> hook_;
};

fixtures::Document TwoSheets() {
    fixtures::Document doc;
    doc.sheet("First").number(0, 0, 1).text(0, 1, "two").number(1, 3, 4).date(2, 0, 2001, 2, 3);
    doc.sheet("Second").edit(0, 0, {"para one", "para two"}).number(3, 7, 8);
    return doc;
}

std::string PlainTrace(const host::StreamMap& streams) {
    host::MemoryStorage storage(streams);
    std::string trace;
    CallingBackSink sink(trace, [] {});
    host::FilterSession session(Filter(), sink);
    session.run(storage.handle());
    sink.flush();
    return trace;
}

// Every entry point that works on an instance, called from inside an output
// routine. Each must be refused: the numbered ones answer busy, the others
// leave everything (the area handed to VwGetData included) as it was.
struct NestedCalls {
    const host::FilterSession* session = nullptr;
    StreamHandle file = nullptr;
    uint64_t made = 0;
    uint64_t notRefused = 0;

    void operator()() {
        if (session == nullptr) return;
        const host::FilterRoutines& r = session->routines();
        FilterInstance* in = session->instance();
        ++made;
        FileInfo info{};
        const auto busy = [&](int32_t result) { notRefused += result != kFilterBusy; };
        busy(r.streamOpen(file, 0, 0, &info, in));
        busy(r.streamSection(file, in));
        busy(r.streamRead(file, in));
        busy(r.streamTell(file, in));
        busy(r.streamSeek(file, in));
        notRefused += info.fileType != 0;

        uint8_t area[sizeof(SaveData)];
        std::memset(area, 0xA5, sizeof area);
        r.getData(area, in);
        for (uint8_t b : area) notRefused += b != 0xA5;
        const uint8_t garbage[sizeof(SaveData)] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        r.setData(garbage, in);

        r.setUser(0, 0, in);
        r.setSoRtn(kOutDataCell, nullptr, in);
        r.setSoRtn(kOutTextCell, nullptr, in);
        uintptr_t destination = 7;
        r.localUp(1, &destination, in);
        notRefused += destination != 7;

        r.streamClose(file, in);
        r.freeProc(in);
    }
};

// A document, its undisturbed trace, and the nested calls ready for a run.
class ReentrantCalls : public ::testing::Test {
protected:
    const host::StreamMap streams = TwoSheets().streams();
    const std::string plain = PlainTrace(streams);
    host::MemoryStorage storage{streams};
    std::string trace;
    NestedCalls nested{nullptr, storage.handle()};
};

TEST_F(ReentrantCalls, EveryNestedCallIsRefusedAndTheWalkGoesOnUnchanged) {
    ASSERT_NE(plain.find("OutDataCell"), std::string::npos);
    const uint64_t blocksBefore = host::liveBlocks();
    const uint64_t misusesBefore = host::misuseCount();
    {
        CallingBackSink sink(trace, std::ref(nested));
        host::FilterSession session(Filter(), sink);
        nested.session = &session;
        const host::DriveResult result = session.run(storage.handle());
        nested.session = nullptr;
        sink.flush();
        EXPECT_TRUE(result.endedNormally());
    }
    EXPECT_GT(nested.made, 20u);
    EXPECT_EQ(nested.notRefused, 0u);
    EXPECT_EQ(trace, plain);
    // The session's own close and free still released everything, once.
    EXPECT_EQ(host::liveBlocks(), blocksBefore);
    EXPECT_EQ(host::misuseCount(), misusesBefore);
}

// Outside a call the instance takes calls again: after a refused close inside
// a routine, the host's own close and a second document on the same instance
// behave as ever.
TEST_F(ReentrantCalls, TheInstanceIsFreeAgainOnceTheCallReturns) {
    CallingBackSink sink(trace, std::ref(nested));
    host::FilterSession session(Filter(), sink);
    nested.session = &session;
    ASSERT_EQ(session.open(storage.handle()), kFilterOk);
    ASSERT_EQ(session.section(), kFilterOk);
    nested.session = nullptr;
    EXPECT_EQ(session.tell(), kFilterOk);
    session.close();
    EXPECT_EQ(session.instance()->session.doc.docReader, nullptr);
    sink.flush();

    trace.clear();
    EXPECT_TRUE(session.run(storage.handle()).endedNormally());
    sink.flush();
    EXPECT_EQ(trace, plain);
    EXPECT_EQ(nested.notRefused, 0u);
}

}  // namespace
}  // namespace sdc::test
