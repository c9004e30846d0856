// The option gate of the Python package: documents that want different
// filter options never run at the same time, and those that want the same
// ones do.
#include "option_gate.h"

#include "host/services/host_control.h"
#include "interface/host_services.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using sdc::python::OptionGate;
using sdc::python::Options;

constexpr uint32_t kFirst = 901, kSecond = 902;

uint32_t optionNow(uint32_t option) {
    uint8_t bytes[4] = {};
    uint32_t size = sizeof bytes;
    if (UTGetGlobalOption(option, bytes, &size) != 0) return UINT32_MAX;
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
}

TEST(OptionGateThreads, DifferentOptionsNeverOverlapAndEachSeesItsOwn) {
    OptionGate gate;
    const std::vector<Options> wanted = {{{kFirst, 0}, {kSecond, 1}}, {{kFirst, 1}, {kSecond, 0}},
                                         {{kFirst, 1}, {kSecond, 1}}};
    std::atomic<int> inside[3] = {0, 0, 0};
    std::atomic<bool> clash{false}, wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                const size_t mine = size_t(t + round) % wanted.size();
                const OptionGate::Pass pass(gate, wanted[mine]);
                ++inside[mine];
                for (size_t other = 0; other < wanted.size(); ++other)
                    if (other != mine && inside[other] > 0) clash = true;
                for (const auto& o : wanted[mine])
                    if (optionNow(o.option) != o.value) wrong = true;
                std::this_thread::yield();
                --inside[mine];
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(clash);
    EXPECT_FALSE(wrong);
    sdc::host::clearOption(kFirst);
    sdc::host::clearOption(kSecond);
}

TEST(OptionGateThreads, TheSameOptionsRunSideBySide) {
    // Two passes for the same options, each waiting inside for the other:
    // a gate that let one at a time through would keep them apart.
    OptionGate gate;
    const Options same = {{kFirst, 7}};
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    std::atomic<int> met{0};
    auto visit = [&] {
        const OptionGate::Pass pass(gate, same);
        std::unique_lock lock(mutex);
        ++arrived;
        changed.notify_all();
        if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return arrived == 2; })) ++met;
    };
    std::thread first(visit), second(visit);
    first.join();
    second.join();
    EXPECT_EQ(met, 2);
    sdc::host::clearOption(kFirst);
}

} // namespace
