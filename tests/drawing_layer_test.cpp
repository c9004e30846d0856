// The objects on the sheets (option 118): each object of the drawing layer's
// pages with its sheet, rectangle and storage name, and each chart's range,
// at the first sheet; made only for a host that asks, and bounded by the
// records however their lengths lie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_harness.h"
#include "sample_files.h"
#include "host/services/host_control.h"
#include "sdc/fixtures/document.h"
#include "sdc/fixtures/objects.h"

namespace sdc::test {
namespace {

namespace fx = sdc::fixtures;

class DrawingLayer : public ::testing::Test {
protected:
    void SetUp() override {
        host::setOption(kOptionWorkbookCalls, 1);
        host::setOption(kOptionEmbeddedObjects, 1);
    }
    void TearDown() override {
        host::clearOption(kOptionWorkbookCalls);
        host::clearOption(kOptionEmbeddedObjects);
    }
};

std::vector<std::string> ObjectLines(const std::string& trace) {
    std::vector<std::string> found;
    for (const std::string& line : TraceLines(trace))
        if (line.rfind("OutDrawingObject ", 0) == 0 || line.rfind("OutChartRange ", 0) == 0) found.push_back(line);
    return found;
}

// Three sheets, the objects on the first two, the chart list after the layer.
fx::Document ThreeSheets(const fx::DrawingLayer& layer, const std::vector<fx::ChartRangeEntry>& charts) {
    fx::Document doc;
    doc.sheet("data1").number(3, 15, 1).number(6, 17, 4);
    doc.sheet("data2").number(0, 0, 1);
    doc.sheet("Table3");
    doc.epilogue.push_back(layer.record());
    doc.epilogue.push_back(fx::chartRangesRecord(charts));
    return doc;
}

fx::DrawingLayer SampleLikeLayer() {
    fx::DrawingLayer layer;
    layer.pages.resize(3);
    layer.pages[0].objects.push_back({{2258, 2087, 3362, 2506}, "Object 3"});
    layer.pages[1].objects.push_back({{10, 20, 30, 40}}); // a shape
    layer.pages[1].objects.push_back({{10160, 781, 18159, 7780}, "Object 1", fx::Rectangle{1, 2, 3, 4}});
    return layer;
}

const std::vector<fx::ChartRangeEntry> kCharts = {{0, 0, 0, 3, 2, "Object 1"}, {0, 3, 15, 6, 17, "Object 2", 7}};

TEST_F(DrawingLayer, EachObjectByPageThenEachChartsRangeAfterTheSummary) {
    const std::string trace = Trace(ThreeSheets(SampleLikeLayer(), kCharts).streams());
    EXPECT_EQ(ObjectLines(trace), (std::vector<std::string>{
                                      // an embedded object is placed by its third block, named by its fifth
                                      "OutDrawingObject 0 1917081171 23 2258 2087 3362 2506 578081 4275550 \"Object 3\"",
                                      // a shape by its first block, and it has no storage
                                      "OutDrawingObject 1 1917081171 2 10 20 30 40 578081 4275550",
                                      "OutDrawingObject 1 1917081171 23 10160 781 18159 7780 578081 4275550 \"Object 1\"",
                                      "OutChartRange 0 0 0 3 2 0 \"Object 1\"",
                                      "OutChartRange 0 3 15 6 17 7 \"Object 2\"",
                                  }));
    // Once, at the first sheet: after its summary, before its columns.
    const auto lines = TraceLines(trace);
    auto at = [&](const std::string& prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return i;
        return lines.size();
    };
    EXPECT_LT(at("OutTagEnd"), at("OutDrawingObject"));
    EXPECT_EQ(at("OutChartRange 0 3") + 1, at("OutColumnListBegin"));
}

TEST_F(DrawingLayer, OnlyForAHostThatAsksForBothOptions) {
    const fx::StreamMap streams = ThreeSheets(SampleLikeLayer(), kCharts).streams();
    const std::string asked = Trace(streams);
    host::setOption(kOptionEmbeddedObjects, 0);
    const std::string without = Trace(streams);
    EXPECT_TRUE(ObjectLines(without).empty());
    std::string rest;
    for (const std::string& line : TraceLines(asked))
        if (line.rfind("OutDrawingObject ", 0) != 0 && line.rfind("OutChartRange ", 0) != 0) rest += line + "\n";
    EXPECT_EQ(rest, without);
    // Option 118 alone asks for nothing: its calls are workbook extension calls.
    host::setOption(kOptionEmbeddedObjects, 1);
    host::clearOption(kOptionWorkbookCalls);
    host::clearOption(kOptionEmbeddedObjects);
    const std::string plain = Trace(streams);
    host::setOption(kOptionEmbeddedObjects, 1);
    EXPECT_EQ(Trace(streams), plain);
    // A host that registers only the objects' routine gets no chart ranges.
    host::setOption(kOptionWorkbookCalls, 1);
    TraceRun run;
    run.driver.withheldRoutines = {kOutChartRange};
    for (const std::string& line : ObjectLines(Trace(streams, run))) EXPECT_EQ(line.rfind("OutDrawingObject ", 0), 0u);
}

TEST_F(DrawingLayer, TheSamplesObjects) {
    SKIP_WITHOUT_SAMPLES("chartform-calc31.sdc");
    EXPECT_EQ(ObjectLines(TraceFile(SamplePath("chartform-calc31.sdc"))),
              (std::vector<std::string>{
                  "OutDrawingObject 0 1917081171 23 2258 2087 3362 2506 578081 4275550 \"Object 3\"",
                  "OutDrawingObject 1 1917081171 23 10160 781 18159 7780 578081 4275550 \"Object 1\"",
                  "OutDrawingObject 2 1917081171 23 3386 781 11385 7780 578081 4275550 \"Object 2\"",
                  "OutChartRange 0 0 0 3 2 0 \"Object 1\"",
                  "OutChartRange 0 3 15 6 17 0 \"Object 2\"",
              }));
}

// Copies whose lengths and counts lie: what reads whole before the damage is
// reported, nothing after it, and the cells stay as they are.
TEST_F(DrawingLayer, LyingLengthsAndCountsCostOnlyWhatTheyHide) {
    struct Case {
        const char* what;
        std::function<void(fx::DrawingLayer&, std::vector<fx::ChartRangeEntry>&)> change;
        std::vector<std::string> objects; // the sheet and name of each object line, then the chart ranges' names
        fx::Count chartCount;
    };
    const std::vector<Case> cases = {
        {"a page past the last sheet",
         [](fx::DrawingLayer& l, auto&) {
             l.pages.resize(5);
             l.pages[4].objects.push_back({{1, 1, 2, 2}, "Object 9"});
         },
         {"0 Object 3", "1 -", "1 Object 1", "4294967295 Object 9", "Object 1", "Object 2"}, {}},
        {"an object's length past its page",
         [](fx::DrawingLayer& l, auto&) { l.pages[1].objects[0].length = 100000; },
         {"0 Object 3", "Object 1", "Object 2"}, {}},
        {"an object's length shorter than its header",
         [](fx::DrawingLayer& l, auto&) { l.pages[1].objects[0].length = 3; },
         {"0 Object 3", "Object 1", "Object 2"}, {}},
        {"an object's length cuts its name",
         [](fx::DrawingLayer& l, auto&) { l.pages[1].objects[1].length = 120; },
         {"0 Object 3", "1 -", "1 -", "Object 1", "Object 2"}, {}},
        {"a page's length past the model",
         [](fx::DrawingLayer& l, auto&) { l.pages[1].length = 0x7FFFFFFF; },
         {"0 Object 3", "Object 1", "Object 2"}, {}},
        {"a model longer than its record", [](fx::DrawingLayer& l, auto&) { l.modelLength = 0xFFFFFFF0u; },
         {"Object 1", "Object 2"}, {}},
        {"a model block of length 0", [](fx::DrawingLayer& l, auto&) { l.blockLength = 0; }, {"Object 1", "Object 2"}, {}},
        {"a name longer than names are kept",
         [](fx::DrawingLayer& l, auto&) { l.pages[0].objects[0].storage = std::string(300, 'n'); },
         {"0 " + std::string(255, 'n'), "1 -", "1 Object 1", "Object 1", "Object 2"}, {}},
        {"a chart count past its entries", [](fx::DrawingLayer&, auto&) {}, {"0 Object 3", "1 -", "1 Object 1", "Object 1", "Object 2"},
         fx::Count(65535)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::DrawingLayer layer = SampleLikeLayer();
        std::vector<fx::ChartRangeEntry> charts = kCharts;
        c.change(layer, charts);
        fx::Document doc = ThreeSheets(layer, charts);
        if (c.chartCount) doc.epilogue[1] = fx::chartRangesRecord(charts, c.chartCount);
        const std::string trace = Trace(doc.streams());
        std::vector<std::string> got;
        for (const std::string& line : ObjectLines(trace)) {
            const auto quote = line.find('"');
            const std::string name = quote == std::string::npos ? "-" : line.substr(quote + 1, line.rfind('"') - quote - 1);
            if (line.rfind("OutChartRange", 0) == 0) got.push_back(name);
            else got.push_back(line.substr(17, line.find(' ', 17) - 17) + " " + name);
        }
        EXPECT_EQ(got, c.objects);
        // The cells are those of the same document without objects.
        fx::Document plain;
        plain.sheet("data1").number(3, 15, 1).number(6, 17, 4);
        plain.sheet("data2").number(0, 0, 1);
        plain.sheet("Table3");
        EXPECT_EQ(AfterFirstSection(trace), AfterFirstSection(Trace(plain.streams())));
    }
}

TEST_F(DrawingLayer, ManyObjectsAreReportedInOnePass) {
    fx::DrawingLayer layer;
    layer.pages.resize(1);
    for (int k = 0; k < 20000; ++k) layer.pages[0].objects.push_back({{k, k, k + 1, k + 1}});
    fx::Document doc;
    doc.sheet("One").number(0, 0, 1);
    doc.epilogue.push_back(layer.record());
    const auto lines = ObjectLines(Trace(doc.streams()));
    ASSERT_EQ(lines.size(), 20000u);
    EXPECT_EQ(lines.back(), "OutDrawingObject 0 1917081171 2 19999 19999 20000 20000 578081 4275550");
}

}  // namespace
}  // namespace sdc::test
