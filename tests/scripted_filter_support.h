// Loads the scripted stand-in filter and gives tests its controls.
#pragma once

#include "host/driver/filter_library.h"
#include "tests/scripted_filter.h"

#include <gtest/gtest.h>

namespace sdc::test {

// Loads the library on construction and looks up its two control functions by name; configure()
// and counters() then call through the stored pointers.
class ScriptedFilter {
public:
    ScriptedFilter() : library(SDC_SCRIPTED_FILTER_PATH) {
        // The cast checks nothing: the exported function's signature must match the typedef.
        configure_ = reinterpret_cast<ScriptedFilterConfigureFn>(library.symbol("ScriptedFilterConfigure"));
        counters_ = reinterpret_cast<ScriptedFilterCountersFn>(library.symbol("ScriptedFilterCounters"));
    }
    void configure(const ScriptedFilterScript& script) { configure_(&script); }
    ScriptedFilterCounters counters() const {
        ScriptedFilterCounters c{};
        counters_(&c);
        return c;
    }

    // The pointers below lead into this library, so they are valid only while it stays loaded.
    host::FilterLibrary library;

private:
    ScriptedFilterConfigureFn configure_;
    ScriptedFilterCountersFn counters_;
};

} // namespace sdc::test
