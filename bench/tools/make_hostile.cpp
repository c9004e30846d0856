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
#include "sdc/fixtures/document.h"
#include "sdc/fixtures/ole2.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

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

struct Kind {
    const char* name;
    fx::StreamMap (*make)(unsigned sheets);
    unsigned defaultSheets;
};
constexpr Kind kKinds[] = {{"runaway-blocks", RunawayBlocks, 20000}, {"many-sheets", ManySheets, 16000},
                         {"many-edits", ManyEdits, 64000}, {"style-texts", StyleTexts, 20000}};

}  // namespace

int main(int argc, char** argv) {
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
        if (argc >= 2 && std::strcmp(argv[1], k.name) == 0) kind = &k;
    if ((argc != 3 && argc != 4) || !kind) {
        std::fprintf(stderr, "usage: sdc-bench-hostile runaway-blocks|many-sheets|many-edits|style-texts OUT.sdc [COUNT]\n");
        return 2;
    }
    const unsigned long sheets = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : kind->defaultSheets;
    if (sheets == 0 || sheets > 65534) {
        std::fprintf(stderr, "sdc-bench-hostile: COUNT 1 to 65534\n");
        return 2;
    }
    try {
        fx::writeCompoundFile(argv[2], kind->make(unsigned(sheets)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sdc-bench-hostile: %s\n", e.what());
        return 1;
    }
    return 0;
}
