/*
 * Parses a chart's stream in two regions: a drawing, found through the offset in the first four
 * bytes, and a settings area that begins where the drawing's length ends. The type, colours and
 * titles come from fixed offsets in the settings, while the legend and the parts not understood
 * come from walking nested chunks and blocks in the drawing. Each level is read through a
 * ByteReader narrowed to its parent's range, so a wrong inner length cannot lead outside it.
 * Failure of the offsets or the type gives no result; later failures are recorded in the settings
 * and the rest is kept.
 */
#include "host/objects/chart_settings.h"

#include "calc/file_format.h"
#include "host/objects/byte_reader.h"


namespace sdc::host {

namespace {

using namespace calc;

// A chunk at the reader: its letters and the range of what follows its
// header; end 0 for the end of a list or a chunk that does not fit.
struct Chunk {
    uint32_t letters = 0;
    size_t begin = 0, end = 0;
};

// Leaves the reader just past the header. The two layouts measure length differently: a settings
// chunk from its length field, other chunks from their first letter. At position 100 with length
// 50, a settings chunk holds 108 to 154, while another chunk holds 110 to 150.
Chunk readChunk(ByteReader& r) {
    Chunk k;
    const size_t start = r.pos();
    k.letters = r.u32();
    if (!r.ok() || k.letters == kChunkListEnd) return k;
    size_t end = 0;
    if (k.letters == kChunkSettings) {
        const size_t at = r.pos();
        end = at + r.u32();
        if (end < at + 4) end = 0;
    } else {
        r.u16(); // version
        end = start + r.u32();
        if (end < start + kChunkHeaderSize) end = 0;
    }
    // A length too small for its own header has set end to 0, which passes this test and still
    // reports the chunk as unusable.
    if (r.ok() && end <= r.end()) {
        k.begin = r.pos();
        k.end = end;
    }
    return k;
}

// A block at the reader: the range of its content, or nullopt.
std::optional<std::pair<size_t, size_t>> readBlock(ByteReader& r) {
    // The length includes its own four bytes: a block at 20 with length 12 has its content from 24
    // to 32. Lengths under 4 are refused, so a caller that seeks to the end always moves forward.
    // The reader itself is left at the content, and the caller must do that seek.
    const size_t start = r.pos();
    const size_t end = start + r.u32();
    if (!r.ok() || end < start + 4 || end > r.end()) return std::nullopt;
    return std::pair{start + 4, end};
}

// The role its first user record of the chart's gives a part, or 0.
uint32_t roleOf(const ByteReader& object) {
    // Works on a copy, so the caller's reader keeps its position.
    ByteReader r = object;
    r.u32(); // inventor
    r.u16(); // identifier
    const auto first = readBlock(r);
    if (!first || first->second - first->first < kObjectUserRecordsAt) return 0;
    // The offset counts from the start of the block, including its length field, while
    // first->first is already past that field; hence the 4 taken off.
    ByteReader records = r.within(first->first - 4 + kObjectUserRecordsAt, first->second);
    const auto block = readBlock(records);
    if (!block) return 0;
    ByteReader list = records.within(block->first, block->second);
    const uint32_t count = list.u16();
    // The count comes from the stream, so the loop also stops as soon as the reader faults or a
    // record does not fit.
    for (uint32_t k = 0; k < count && list.ok(); ++k) {
        const auto record = readBlock(list);
        if (!record) return 0;
        ByteReader one = list.within(record->first, record->second);
        const uint32_t inventor = one.u32(), identifier = one.u16();
        one.u16(); // version
        const uint32_t role = one.u16();
        // Both values must match, since the identifier alone does not show that the record is the
        // chart's.
        if (one.ok() && inventor == kInventorChart && identifier == kChartPartRecord) return role;
        list.seek(record->second);
    }
    return 0;
}

// The objects of the drawing's page, each placed by its role.
void readParts(ByteReader list, ChartSettings& chart) {
    // The page's settings come first and are only stepped over; without them, the place where the
    // objects begin is unknown.
    const Chunk settings = readChunk(list);
    if (settings.letters != kChunkSettings || settings.end == 0) return;
    list.seek(settings.end);
    while (list.ok() && list.left() >= 4) {
        const Chunk k = readChunk(list);
        if (k.end == 0) break;
        if (k.letters == kChunkObject) {
            ByteReader object = list.within(k.begin, k.end);
            // Skips the four inventor bytes to reach the object's identifier. An object too short
            // for it reads as 0.
            const uint32_t identifier = list.within(k.begin + 4, k.end).u16();
            const uint32_t role = roleOf(object);
            if (role == kChartRoleLegend)
                chart.legend = true;
            else if (role != kChartRoleArea && role != kChartRoleDiagram && role != kChartRoleTitle &&
                     identifier != kObjectText)
                ++chart.partsNotUnderstood;
        }
        list.seek(k.end);
    }
}

// The drawing: a model chunk whose block holds its settings, layers and the
// page, whose block that begins with the page's settings holds its objects.
bool readDrawing(ByteReader drawing, ChartSettings& chart) {
    const Chunk model = readChunk(drawing);
    if (model.letters != kChunkModel || model.end == 0) return false;
    ByteReader inModel = drawing.within(model.begin, model.end);
    const auto content = readBlock(inModel);
    if (!content) return false;
    ByteReader chunks = inModel.within(content->first, content->second);
    while (chunks.ok() && chunks.left() >= 4) {
        const Chunk k = readChunk(chunks);
        if (k.end == 0) break;
        if (k.letters == kChunkPage) {
            ByteReader page = chunks.within(k.begin, k.end);
            while (page.ok() && page.left() >= 4) {
                const auto block = readBlock(page);
                if (!block) break;
                ByteReader inside = page.within(block->first, block->second);
                // Peeks through a temporary copy, because readParts expects its reader still at
                // the settings chunk.
                if (ByteReader(inside).u32() == kChunkSettings) {
                    readParts(inside, chart);
                    return true;
                }
                page.seek(block->second);
            }
            // Only the first page is searched; if none of its blocks begins with settings, the
            // drawing counts as unread.
            return false;
        }
        chunks.seek(k.end);
    }
    return false;
}

} // namespace

std::optional<ChartSettings> readChartSettings(std::span<const uint8_t> stream) {
    ByteReader r(stream);
    const size_t drawingAt = r.u32();
    if (!r.ok() || drawingAt > stream.size()) return std::nullopt;
    ByteReader drawing = r.within(drawingAt, stream.size());
    const uint32_t letters = drawing.u32();
    drawing.u16();
    // The length counts from the drawing's first byte, so a drawing at 4 with length 1000 puts the
    // settings at 1004.
    const size_t settingsAt = drawingAt + drawing.u32();
    if (!drawing.ok() || letters != kChunkModel || settingsAt > stream.size()) return std::nullopt;

    ChartSettings chart;
    ByteReader settings = r.within(settingsAt, stream.size());
    settings.seek(settingsAt + kChartTypeAt);
    chart.typeCode = uint16_t(settings.u16());
    if (!settings.ok()) return std::nullopt;
    if (chart.typeCode == kChartTypeColumn) chart.type = ChartType::Column;
    else if (chart.typeCode == kChartTypeBar) chart.type = ChartType::Bar;
    settings.seek(settingsAt + kChartColoursAt);
    for (uint32_t k = 0; k < kChartColourCount && settings.ok(); ++k) {
        const uint32_t mark = settings.u16(), red = settings.u16(), green = settings.u16(), blue = settings.u16();
        if (mark != kChartColourMark) break;
        // Each channel is 16 bits wide and only its high byte is kept: 0xFFFF, 0x8000 and 0 give
        // 0xFF8000.
        chart.colours.push_back((red >> 8) << 16 | (green >> 8) << 8 | blue >> 8);
    }
    // A list cut short by a wrong mark or the end of the stream is discarded whole.
    if (chart.colours.size() != kChartColourCount) chart.colours.clear();
    // Seeks to a fixed offset, so the titles are found even when the colour loop stopped early at
    // a wrong mark.
    settings.seek(settingsAt + kChartTitlesAt);
    const std::initializer_list<ChartTitle*> titles = {&chart.title, &chart.subtitle, &chart.xAxisTitle,
                                                       &chart.yAxisTitle, &chart.zAxisTitle};
    for (ChartTitle* t : titles) {
        t->shown = settings.u8() != 0;
        t->text = settings.counted();
    }
    // A fault in the reader stays, so one test covers all five titles. They are cleared together,
    // since those after the fault would be empty and the one at it may be cut short.
    if (!settings.ok()) {
        chart.titlesRead = false;
        for (ChartTitle* t : titles) *t = {};
    }

    chart.drawingRead = readDrawing(r.within(drawingAt, settingsAt), chart);
    // Without a readable drawing nothing tells whether there is a legend, so one is shown.
    if (!chart.drawingRead) chart.legend = true;
    return chart;
}

} // namespace sdc::host
