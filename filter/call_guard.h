// One call at a time on an instance. An entry point made while another is in
// progress on the same instance (an output routine that closes the document
// or frees the instance, say) is refused before it touches anything, so the
// walk that called the routine never finds its readers or its record gone.
#pragma once

#include "filter/filter_instance.h"

namespace sdc {

inline bool CallRefused(const FilterInstance* in) { return in == nullptr || in->callInProgress != 0; }

// Runs body as the instance's one call in progress; a refused call answers
// refused and runs nothing.
template <typename Result, typename Body>
Result Exclusively(FilterInstance* in, Result refused, Body&& body) {
    if (CallRefused(in)) return refused;
    in->callInProgress = 1;
    Result result = body();
    in->callInProgress = 0;
    return result;
}

template <typename Body>
void Exclusively(FilterInstance* in, Body&& body) {
    Exclusively(in, 0, [&] {
        body();
        return 0;
    });
}

}  // namespace sdc
