// Writes the benchmark's multi-byte document: a sheet of ROWS x COLS cells,
// half numbers and half Shift-JIS texts (three two-byte characters and the
// cell's place in ASCII digits), the document recording Shift-JIS (code 64),
// so that every text goes through iconv whole.
//
//   sdc-bench-multibyte OUT.sdc [ROWS COLS]
#include "sdc/fixtures/document.h"
#include "sdc/fixtures/ole2.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace fx = sdc::fixtures;

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: sdc-bench-multibyte OUT.sdc [ROWS COLS]\n");
        return 2;
    }
    const unsigned rows = argc == 4 ? std::strtoul(argv[2], nullptr, 10) : 32000;
    const unsigned cols = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 26;
    if (rows == 0 || rows > 32000 || cols == 0 || cols > 256) {
        std::fprintf(stderr, "sdc-bench-multibyte: ROWS 1 to 32000, COLS 1 to 256\n");
        return 2;
    }
    try {
        constexpr uint16_t kShiftJis = 64;
        const std::string japanese = "\x93\xFA\x96\x7B\x8C\xEA"; // three characters
        fx::Document doc;
        doc.info.charset = kShiftJis;
        doc.info.title = {japanese};
        fx::SheetBuilder& sheet = doc.sheet(japanese);
        for (unsigned c = 0; c < cols; ++c)
            for (unsigned r = 0; r < rows; ++r) {
                if ((r * 37 + c * 11) % 100 < 50)
                    sheet.text(static_cast<uint8_t>(c), static_cast<uint16_t>(r),
                               japanese + std::to_string(r) + "-" + std::to_string(c));
                else
                    sheet.number(static_cast<uint8_t>(c), static_cast<uint16_t>(r), r * 1000.0 + c + 0.25);
            }
        fx::writeCompoundFile(argv[1], doc.streams());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sdc-bench-multibyte: %s\n", e.what());
        return 1;
    }
    return 0;
}
