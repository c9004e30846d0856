/*
 * A pass waits on the gate's mutex and condition variable, then counts itself in.
 */
#include "option_gate.h"

#include "host/services/host_control.h"

namespace sdc::python {

OptionGate::Pass::Pass(OptionGate& gate, const Options& options) : gate_(gate) {
    std::unique_lock lock(gate.mutex_);
    gate.idle_.wait(lock, [&] { return gate.inside_ == 0 || gate.current_ == options; });
    if (gate.inside_ == 0 && gate.current_ != options) {
        for (const conv::OptionValue& o : options) host::setOption(o.option, o.value);
        gate.current_ = options;
    }
    ++gate.inside_;
}

OptionGate::Pass::~Pass() {
    std::lock_guard lock(gate_.mutex_);
    // An empty gate wakes every waiter, since those wanting the same options can enter together.
    if (--gate_.inside_ == 0) gate_.idle_.notify_all();
}

} // namespace sdc::python
