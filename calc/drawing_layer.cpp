#include "calc/drawing_layer.h"

#include "calc/records.h"
#include "calc/extension_calls.h"

namespace sdc::calc {
namespace {

// Longer storage names are cut: such a name finds no storage, which the host says.
constexpr uint32_t kMostNameBytes = 255;

// A chunk at the cursor: its letters and where it ends. end is 0 for the
// end of a list, and for a chunk whose length does not fit its range.
struct Chunk {
    uint32_t letters;
    uint32_t start;
    uint32_t end;
};

Chunk ReadChunk(Cursor& c) {
    Chunk k{0, Tell(c), 0};
    k.letters = Read32(c);
    if (!Ok(c) || k.letters == kChunkListEnd) return k;
    uint64_t end = 0;
    if (k.letters == kChunkSettings) {  // letters, then a block
        const uint32_t at = Tell(c);
        end = uint64_t(at) + Read32(c);
        if (end < uint64_t(at) + 4) end = 0;
    } else {
        Read16(c);  // the version
        end = uint64_t(k.start) + Read32(c);
        if (end < uint64_t(k.start) + kChunkHeaderSize) end = 0;
    }
    if (Ok(c) && end <= c.end) k.end = uint32_t(end);
    return k;
}

// A block at the cursor: the range of its content. False when its length
// does not fit the range; the cursor is then anywhere.
bool ReadBlock(Cursor& c, uint32_t* begin, uint32_t* end) {
    const uint32_t start = Tell(c);
    const uint64_t stop = uint64_t(start) + Read32(c);
    if (!Ok(c) || stop < uint64_t(start) + 4 || stop > c.end) return false;
    *begin = start + 4;
    *end = uint32_t(stop);
    return true;
}

void ReadRectangle(Cursor& c, uint32_t* values) {
    uint32_t r[4];
    for (uint32_t& v : r) v = Read32(c);
    if (!Ok(c)) return;
    for (uint32_t k = 0; k < 4; ++k) values[kObjectFieldLeft + k] = r[k];
}

// An embedded object, after its first block: the second passed over, the
// third a byte and the rectangle that places it, the fourth passed over, the
// fifth the counted name of its storage (into name, NUL-terminated).
bool ReadEmbedded(Cursor& c, uint32_t* values, char (&name)[kMostNameBytes + 1]) {
    uint32_t begin = 0, end = 0;
    if (!ReadBlock(c, &begin, &end) || !SeekTo(c, end)) return false;
    if (!ReadBlock(c, &begin, &end)) return false;
    if (end - begin >= 17) {
        Read8(c);
        ReadRectangle(c, values);
    }
    if (!SeekTo(c, end) || !ReadBlock(c, &begin, &end) || !SeekTo(c, end)) return false;
    if (!ReadBlock(c, &begin, &end)) return false;
    const uint32_t n = Read16(c);
    if (!Ok(c) || n > end - Tell(c)) return false;
    const uint32_t kept = n < kMostNameBytes ? n : kMostNameBytes;
    if (ReadUpTo(c, reinterpret_cast<uint8_t*>(name), kept) != kept) return false;
    name[kept] = 0;
    return true;
}

struct Page {
    uint32_t sheet;
    uint32_t width, height;
};

// An object on a page: reported once its first block (with the bounding
// rectangle) reads.
void ReportObject(Session* in, Cursor& list, const Chunk& k, const Page& page) {
    WithSubCursor(list, k.start + kChunkHeaderSize, k.end, [&](Cursor& o) {
        uint32_t values[kObjectFieldCount] = {page.sheet, 0, 0, 0, 0, 0, 0, page.width, page.height};
        values[kObjectFieldInventor] = Read32(o);
        values[kObjectFieldIdentifier] = Read16(o);
        uint32_t begin = 0, end = 0;
        if (Ok(o) && ReadBlock(o, &begin, &end) && end - begin >= 16) {
            ReadRectangle(o, values);
            char name[kMostNameBytes + 1];
            const bool named = values[kObjectFieldInventor] == kInventorDrawing &&
                               values[kObjectFieldIdentifier] == kObjectEmbedded && SeekTo(o, end) &&
                               ReadEmbedded(o, values, name);
            out::DrawingObject(in, values, named ? name : nullptr);
        }
    });
}

// A page's list of objects: its settings (the page's size first), then the
// chunks up to the end of the list.
void ReportObjectList(Session* in, Cursor& list, uint32_t sheet) {
    Page page{sheet, 0, 0};
    Chunk settings = ReadChunk(list);
    if (settings.letters != kChunkSettings || settings.end == 0) return;
    if (settings.end - Tell(list) >= 8) {
        const uint32_t width = Read32(list), height = Read32(list);
        if (Ok(list)) page = {sheet, width, height};
    }
    SeekTo(list, settings.end);
    while (Ok(list) && Left(list) >= 4) {
        Chunk k = ReadChunk(list);
        if (k.end == 0) break;
        if (k.letters == kChunkObject) ReportObject(in, list, k, page);
        SeekTo(list, k.end);
    }
}

// A page is a row of blocks; the one that begins with the page's settings
// holds its objects.
void ReportPage(Session* in, Cursor& pages, const Chunk& k, uint32_t sheet) {
    WithSubCursor(pages, k.start + kChunkHeaderSize, k.end, [&](Cursor& p) {
        uint32_t begin = 0, end = 0;
        while (Ok(p) && Left(p) >= 4 && ReadBlock(p, &begin, &end)) {
            WithSubCursor(p, begin, end, [&](Cursor& block) {
                const bool objects = Read32(block) == kChunkSettings && SeekTo(block, begin);
                if (objects) ReportObjectList(in, block, sheet);
            });
            SeekTo(p, end);
        }
    });
}

// The drawing layer's content: its drawing model, whose block holds the
// model's settings, layers and pages, the pages in sheet order.
void ReportDrawingLayer(Session* in, Cursor& layer) {
    uint32_t start = 0, length = 0;
    if (!FindChildRecord(layer, kTagDrawingModel, &start, &length)) return;
    WithSubCursor(layer, start, uint64_t(start) + length, [&](Cursor& m) {
        const Chunk model = ReadChunk(m);
        uint32_t begin = 0, end = 0;
        if (model.letters != kChunkModel || model.end == 0 || !ReadBlock(m, &begin, &end) || end > model.end) return;
        WithSubCursor(m, begin, end, [&](Cursor& pages) {
            uint32_t sheet = 0;
            while (Ok(pages) && Left(pages) >= 4) {
                Chunk k = ReadChunk(pages);
                if (k.end == 0) break;
                if (k.letters == kChunkPage)
                    ReportPage(in, pages, k, sheet < in->doc.sheetCount ? sheet : SDC_OBJECT_NO_SHEET);
                if (k.letters == kChunkPage) ++sheet;
                SeekTo(pages, k.end);
            }
        });
    });
}

// A count, then per chart its sheet, first column and row, last column and
// row, its counted storage name and a 16-bit word.
void ReportChartRanges(Session* in, Cursor& charts) {
    const uint32_t count = Read16(charts);
    for (uint32_t k = 0; k < count && Ok(charts); ++k) {
        uint32_t values[6];
        for (uint32_t f = 0; f < 5; ++f) values[f] = Read16(charts);
        const uint32_t n = Read16(charts);
        if (!Ok(charts) || n > Left(charts)) break;
        char name[kMostNameBytes + 1];
        const uint32_t kept = n < kMostNameBytes ? n : kMostNameBytes;
        ReadUpTo(charts, reinterpret_cast<uint8_t*>(name), kept);
        name[kept] = 0;
        Skip(charts, n - kept);
        values[5] = Read16(charts);
        if (!Ok(charts)) break;
        out::ChartRange(in, values, name);
    }
}

}  // namespace

void EmitDrawingLayer(Session* in) {
    const DrawingRecords& r = in->doc.drawing;
    if (r.enabled == 0 || in->doc.docReader == nullptr) return;
    Cursor c = StreamCursor(in->doc.docReader);
    const uint32_t back = Tell(c);
    if (r.hasLayer != 0 && out::Registered(in, kOutDrawingObject)) {
        WithSubCursor(c, r.layerStart, ClampToStream(uint64_t(r.layerStart) + r.layerLength),
                      [&](Cursor& layer) { ReportDrawingLayer(in, layer); });
    }
    if (r.hasCharts != 0 && out::Registered(in, kOutChartRange)) {
        WithSubCursor(c, r.chartsStart, ClampToStream(uint64_t(r.chartsStart) + r.chartsLength),
                      [&](Cursor& charts) { ReportChartRanges(in, charts); });
    }
    c = StreamCursor(in->doc.docReader);
    SeekTo(c, back);
}

}  // namespace sdc::calc
