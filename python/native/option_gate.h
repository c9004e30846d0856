// The filter's options belong to the whole process, while each document read
// or converted from Python may want its own (cell formats on or off, ...).
// Documents that want the same options run side by side; one that wants
// others waits until they are through, then sets its own for its group.
#pragma once

#include "batch.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace sdc::python {

using Options = std::vector<conv::OptionValue>;

class OptionGate {
public:
    class Pass {
    public:
        Pass(OptionGate& gate, const Options& options);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        OptionGate& gate_;
    };

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    unsigned inside_ = 0;
    Options current_;
};

} // namespace sdc::python
