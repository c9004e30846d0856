// Writes crafted documents that once cost out of proportion to their size,
// so their time, memory and output can be measured against the input.
//
//   sdc-bench-hostile runaway-blocks OUT.sdc [SHEETS]
//     SHEETS sheets (20000 by default) of one number each, every column
//     block's length all ones: each block runs on past its sheet's end.
#include "sdc/fixtures/document.h"
#include "sdc/fixtures/ole2.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace fx = sdc::fixtures;

namespace {

fx::StreamMap RunawayBlocks(unsigned sheets) {
    fx::Document doc;
    for (unsigned i = 0; i < sheets; ++i) doc.sheet("S" + std::to_string(i)).number(0, 0, i + 1);
    fx::StreamMap streams = doc.streams();
    fx::CalcDocument calc = doc.calc();
    for (fx::Sheet& s : calc.sheets)
        for (fx::ColumnBlock& b : s.blocks) b.length = 0xFFFFFFFFu;
    streams[fx::kCalcStream] = calc.build();
    return streams;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc != 3 && argc != 4) || std::strcmp(argv[1], "runaway-blocks") != 0) {
        std::fprintf(stderr, "usage: sdc-bench-hostile runaway-blocks OUT.sdc [SHEETS]\n");
        return 2;
    }
    const unsigned long sheets = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 20000;
    if (sheets == 0 || sheets > 65534) {
        std::fprintf(stderr, "sdc-bench-hostile: SHEETS 1 to 65534\n");
        return 2;
    }
    try {
        fx::writeCompoundFile(argv[2], RunawayBlocks(unsigned(sheets)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sdc-bench-hostile: %s\n", e.what());
        return 1;
    }
    return 0;
}
