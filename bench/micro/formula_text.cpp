// The expression of a formula from its tokens: a typical one (a function
// over a range, a number, a product with a reference) and one naming another
// sheet, decoded again and again.
#include <benchmark/benchmark.h>

#include "calc/formula_text.h"
#include "sdc/fixtures/formula_tokens.h"

namespace {

namespace t = sdc::fixtures::tokens;

const uint8_t* Names(const void*, uint16_t, uint32_t* length) {
    *length = 13;
    return reinterpret_cast<const uint8_t*>("Number Format");
}

void Decode(benchmark::State& state, const t::Bytes& tokens) {
    const sdc::calc::FormulaPlace place = {0, 2, &Names, nullptr};
    char text[sdc::calc::kFormulaTextCapacity];
    for (auto _ : state) {
        uint32_t n = sdc::calc::FormulaText(tokens.data(), uint32_t(tokens.size()), place, text, sizeof text);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(tokens.size()));
}

void BM_FormulaTextSum(benchmark::State& state) {
    Decode(state, t::Formula({t::Op(0xe0), t::Op(0x07), t::Range(t::Address(0, 1, 0, 0x15), t::Address(0, 4, 0, 0x15)),
                              t::Op(0x09), t::Num(1.5), t::Op(0x08), t::Op(0x17), t::Cell(1, 4, 0x04)}));
}
BENCHMARK(BM_FormulaTextSum);

void BM_FormulaTextOtherSheet(benchmark::State& state) {
    Decode(state, t::Formula({t::Cell(1, 2, 0x15, 1), t::Op(0x15), t::Num(0.1)}));
}
BENCHMARK(BM_FormulaTextOtherSheet);

}  // namespace
