// A chart as an output draws it, made from what the document says of it:
// its type (or the nearest one a workbook has), titles, legend, and one
// series per row of its range, each referring to the range's cells on their
// sheet. What could not be carried is said in notes; no series is made up.
#pragma once

#include "host/objects/document_objects.h"

#include <optional>
#include <string>
#include <vector>

namespace sdc::host {

struct ChartSeries {
    std::string name;  // "Row 16": the name the chart gives the row
    CellRange values;  // one row of the range
};

struct ChartPlan {
    ChartType type = ChartType::Column;
    std::string title, xAxisTitle, yAxisTitle; // UTF-8; empty: not shown
    bool legend = true;
    CellRange range;
    std::vector<ChartSeries> series;
    std::vector<std::string> categories; // "Column 4": one per column of the range
    std::vector<uint32_t> colours;       // 0xRRGGBB per series; empty: the output's own
    std::vector<std::string> notes;      // what was not carried, for the document's notes
};

// A workbook chart holds at most this many series; later rows are left out with a note.
constexpr size_t kMostChartSeries = 255;

// nullopt for an object that is no chart or has no range to draw.
std::optional<ChartPlan> planChart(const DocumentObject& chart);

// 'Name'!$A$1:$D$1: a range in A1 syntax on the named sheet, the name
// always quoted (a quote inside doubled).
std::string a1Reference(std::string_view sheetName, const CellRange& range);

} // namespace sdc::host
