// Writes crafted documents that once cost out of proportion to their size,
// so their time, memory and output can be measured against the input.
//
//   sdc-bench-hostile runaway-blocks OUT.sdc [SHEETS]
//     SHEETS sheets (20000 by default) of one number each, every column
//     block's length all ones: each block runs on past its sheet's end.
//   sdc-bench-hostile many-sheets OUT.sdc [SHEETS]
//     SHEETS sound sheets (16000 by default) of a number and a text each:
//     what a writer costs per sheet.
//   sdc-bench-hostile many-edits OUT.sdc [CELLS]
//     CELLS edit cells (64000 by default) of two paragraphs each.
//   sdc-bench-hostile style-texts OUT.sdc [CELLS]
//     CELLS edit cells (20000 by default) of about 80 bytes each that look
//     up one text of 65,000 bytes in the style list, every other cell
//     moving the lookup away so that the next finds it again.
//   sdc-bench-hostile lost-tables OUT.sdc [MEGABYTES]
//     a small document beside a stream of MEGABYTES (8 by default) of other
//     data, its sector table, the table's list and its directory wiped, and
//     the small streams' table said to run through the second half of the
//     file: with --salvage every sector is the head of a chain that runs on
//     through the rest of the file.
//   sdc-bench-hostile many-objects OUT.sdc [OBJECTS]
//     OBJECTS objects (20000 by default) on one sheet's drawing page, every
//     hundredth a chart of its own storage drawing ten rows of the sheet,
//     the others shapes: what the objects cost each format.
//   sdc-bench-hostile many-formulas OUT.sdc [OBJECTS]
//     OBJECTS formula objects (10000 by default), one a cell over 100
//     columns, naming a hundred storages: a workbook's comments, an ODS's
//     annotations.
//   sdc-bench-hostile huge-table OUT.sdc [GIGABYTES]
//     a small sound document in a sparse file of GIGABYTES (2 by default)
//     that takes a few kilobytes on disk: its header counts a sector of the
//     sector table for nearly every sector of the file, listed by one sector
//     of the list that leads to itself and gives the document's one table
//     sector each time.
#include "sdc/fixtures/document.h"
#include "sdc/fixtures/objects.h"
#include "sdc/fixtures/ole2.h"
#include "sdc/fixtures/ole2_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace fx = sdc::fixtures;

namespace {

// "S" and the number; appended, since g++ 12 warns of a false overlap in "S" + text.
std::string SheetName(unsigned i) {
    std::string name = "S";
    return name.append(std::to_string(i));
}

fx::StreamMap RunawayBlocks(unsigned sheets) {
    fx::Document doc;
    for (unsigned i = 0; i < sheets; ++i) doc.sheet(SheetName(i)).number(0, 0, i + 1);
    fx::StreamMap streams = doc.streams();
    fx::CalcDocument calc = doc.calc();
    for (fx::Sheet& s : calc.sheets)
        for (fx::ColumnBlock& b : s.blocks) b.length = 0xFFFFFFFFu;
    streams[fx::kCalcStream] = calc.build();
    return streams;
}

fx::StreamMap ManySheets(unsigned sheets) {
    fx::Document doc;
    for (unsigned i = 0; i < sheets; ++i) doc.sheet(SheetName(i)).number(0, 0, i + 1).text(1, 0, "t");
    return doc.streams();
}

// Edit cells of two paragraphs each, in columns of 8,000 rows.
fx::StreamMap ManyEdits(unsigned cells) {
    fx::Document doc;
    fx::SheetBuilder& sheet = doc.sheet("Edits");
    for (unsigned i = 0; i < cells; ++i)
        sheet.edit(uint8_t(i / 8000), uint16_t(i % 8000), {"first " + std::to_string(i), "second"});
    return doc.streams();
}

// The sheet the objects stand on: 100 rows of four numbers.
fx::Document NumbersUnderObjects() {
    fx::Document doc;
    fx::SheetBuilder& sheet = doc.sheet("Data");
    for (uint16_t row = 0; row < 100; ++row)
        for (uint8_t column = 0; column < 4; ++column) sheet.number(column, row, row * 4 + column);
    return doc;
}

fx::StreamMap ManyObjects(unsigned objects) {
    fx::Document doc = NumbersUnderObjects();
    fx::DrawingLayer layer;
    layer.pages.resize(1);
    std::vector<fx::ChartRangeEntry> charts;
    std::vector<std::string> storages;
    for (unsigned i = 0; i < objects; ++i) {
        const int32_t x = int32_t(i % 200) * 500, y = int32_t(i / 200) * 500;
        if (i % 100 == 0) {
            storages.push_back("Object " + std::to_string(storages.size() + 1));
            layer.pages[0].objects.push_back({{x, y, x + 8000, y + 7000}, storages.back()});
            const uint16_t first = uint16_t((i / 100) % 90);
            charts.push_back({0, 0, first, 3, uint16_t(first + 9), storages.back()});
        } else {
            layer.pages[0].objects.push_back({{x, y, x + 400, y + 400}});
        }
    }
    doc.epilogue.push_back(layer.record());
    doc.epilogue.push_back(fx::chartRangesRecord(charts));
    fx::StreamMap streams = doc.streams();
    for (const std::string& name : storages)
        fx::addObjectStorage(streams, name, "StarChartDocument", fx::chartObjectStream({}));
    return streams;
}

// Formula objects over a sheet of numbers, each at a cell of its own (most
// of them empty), naming one of a hundred formula storages.
fx::StreamMap ManyFormulas(unsigned objects) {
    fx::Document doc = NumbersUnderObjects();
    fx::DrawingLayer layer;
    layer.pages.resize(1);
    // A cell is 2258 x 522 units: one object a cell, 100 to a row of them.
    for (unsigned i = 0; i < objects; ++i) {
        const int32_t x = int32_t(i % 100) * 2258 + 100, y = int32_t(i / 100) * 522 + 100;
        layer.pages[0].objects.push_back({{x, y, x + 1000, y + 300}, "Object " + std::to_string(i % 100 + 1)});
    }
    doc.epilogue.push_back(layer.record());
    fx::StreamMap streams = doc.streams();
    for (unsigned k = 1; k <= 100; ++k)
        fx::addObjectStorage(streams, "Object " + std::to_string(k), "StarMathDocument",
                             fx::formulaObjectStream("x over " + std::to_string(k)));
    return streams;
}

fx::StreamMap StyleTexts(unsigned cells) {
    fx::Document doc;
    doc.styles.style(17, {fx::styleItem("a", "b")});
    doc.styles.textItems({std::string(65000, 'x')});
    fx::SheetBuilder& sheet = doc.sheet("Texts");
    for (unsigned i = 0; i < cells; ++i) {
        fx::EditObject object;
        object.paragraphs = {fx::para("\xff", i % 2 ? 17 : 4022)};
        object.tail = fx::Bytes(12, 0);
        sheet.edit(uint8_t(i / 8000), uint16_t(i % 8000), object);
    }
    return doc.streams();
}

void Write(const char* path, const fx::StreamMap& streams) { fx::writeCompoundFile(path, streams); }

void WriteLostTables(const char* path, unsigned megabytes) {
    // 1,000 numbers: a document stream in sectors of the file's own, before the other data.
    fx::Document doc;
    fx::SheetBuilder& sheet = doc.sheet("Data");
    for (uint16_t row = 0; row < 1000; ++row) sheet.number(0, row, row);
    fx::StreamMap streams = doc.streams();
    // Other data, no byte of it zero, that begins as none of the streams looked for.
    fx::Bytes other(size_t(megabytes) << 20);
    uint32_t x = 1;
    for (uint8_t& b : other) b = uint8_t(((x = x * 1103515245u + 12345u) >> 16) | 1);
    const fx::Bytes head(other.begin(), other.begin() + 16);
    streams["Thumbnails"] = std::move(other);
    fx::Bytes file = fx::compoundFileBytes(streams);
    const fx::CompoundLayout layout = fx::compoundLayout(file);
    fx::wipeSectors(file, layout, layout.fat);
    fx::wipeSectors(file, layout, layout.fatList);
    fx::wipeSectors(file, layout, layout.directory);
    // The small streams' table said to begin with the other data and to run through half of it.
    uint32_t first = 0;
    while (first < layout.sectorCount &&
           !std::equal(head.begin(), head.end(), file.begin() + size_t(first + 1) * layout.sectorSize))
        ++first;
    const uint32_t half = uint32_t((size_t(megabytes) << 20) / layout.sectorSize / 2);
    for (int i = 0; i < 4; ++i) {
        file[fx::kHeaderMiniFatStart + i] = uint8_t(first >> (8 * i));
        file[fx::kHeaderMiniFatSectorCount + i] = uint8_t(half >> (8 * i));
    }
    FILE* out = std::fopen(path, "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0)
        throw std::runtime_error(std::string("cannot write ") + path);
}

void WriteHugeTable(const char* path, unsigned gigabytes) {
    fx::Document doc;
    doc.sheet("Data").number(0, 0, 1).text(1, 0, "one");
    fx::Bytes file = fx::compoundFileBytes(doc.streams());
    const uint64_t size = uint64_t(gigabytes) << 30;
    fx::countTableSectorsFor(file, size);
    FILE* out = std::fopen(path, "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fflush(out) != 0 ||
        ::ftruncate(::fileno(out), off_t(size)) != 0 || std::fclose(out) != 0)
        throw std::runtime_error(std::string("cannot write ") + path);
}

struct Kind {
    const char* name;
    fx::StreamMap (*make)(unsigned sheets);
    unsigned defaultSheets;
    unsigned most = 65534;
    void (*write)(const char* path, unsigned count) = nullptr; // instead of make
};
constexpr Kind kKinds[] = {{"runaway-blocks", RunawayBlocks, 20000},
                           {"many-sheets", ManySheets, 16000},
                           {"many-edits", ManyEdits, 64000},
                           {"style-texts", StyleTexts, 20000},
                           {"many-objects", ManyObjects, 20000, 200000},
                           {"many-formulas", ManyFormulas, 10000, 100000},
                           {"lost-tables", nullptr, 8, 4096, WriteLostTables},
                           {"huge-table", nullptr, 2, 64, WriteHugeTable}};

}  // namespace

int main(int argc, char** argv) {
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
        if (argc >= 2 && std::strcmp(argv[1], k.name) == 0) kind = &k;
    if ((argc != 3 && argc != 4) || !kind) {
        std::fprintf(stderr,
                     "usage: sdc-bench-hostile runaway-blocks|many-sheets|many-edits|style-texts|many-objects|many-formulas|lost-tables|huge-table OUT.sdc "
                     "[COUNT]\n");
        return 2;
    }
    const unsigned long sheets = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : kind->defaultSheets;
    if (sheets == 0 || sheets > kind->most) {
        std::fprintf(stderr, "sdc-bench-hostile: COUNT 1 to %u\n", kind->most);
        return 2;
    }
    try {
        if (kind->write) kind->write(argv[2], unsigned(sheets));
        else Write(argv[2], kind->make(unsigned(sheets)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sdc-bench-hostile: %s\n", e.what());
        return 1;
    }
    return 0;
}
