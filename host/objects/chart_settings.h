// What a chart object's own stream says of it (docs/embedded-objects.md):
// its type, titles, legend and series colours. The numbers it draws are
// not in it: a chart draws the cells its range names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sdc::host {

enum class ChartType { Column, Bar };

struct ChartTitle {
    std::string text; // the document's bytes
    bool shown = false;
};

struct ChartSettings {
    uint16_t typeCode = 0;
    std::optional<ChartType> type; // nullopt: a type not seen in any file, typeCode says which
    ChartTitle title, subtitle, xAxisTitle, yAxisTitle, zAxisTitle;
    // The titles could be read (a counted text that runs past the stream
    // leaves them all out, the type and colours before them kept).
    bool titlesRead = true;
    bool legend = false;
    std::vector<uint32_t> colours; // 0xRRGGBB, one per series in order; empty where they do not read
    // The chart's stored drawing, which shows whether it has a legend, could
    // be read; without it the legend is taken as shown.
    bool drawingRead = false;
    // Parts of the drawing (other than texts, which are the titles) of a
    // role not known: what they show is left out.
    uint32_t partsNotUnderstood = 0;
};

// nullopt when the stream does not hold a chart's settings where the files
// put them (after a drawing whose place the stream's first 32 bits give).
std::optional<ChartSettings> readChartSettings(std::span<const uint8_t> stream);

} // namespace sdc::host
