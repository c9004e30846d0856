// The ordered stretch pool: stretches come out in order whatever the
// helpers' timing, the ones waiting for their turn stay within the bound,
// and a helper's failure comes back in its turn and stops the rest.
#include "ordered_stretch_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using sdc::conv::runOrderedStretches;

struct Text {
    std::string text;
    uint64_t bytes() const { return text.size(); }
};

TEST(OrderedStretchPool, HandsEveryStretchOnInOrderWhateverTheHelpersTiming) {
    for (const unsigned helpers : {1u, 3u, 8u}) {
        std::atomic<unsigned> workers = 0;
        std::vector<size_t> handed;
        runOrderedStretches<Text>(
            60, helpers, 1 << 20,
            [&] {
                ++workers;
                return [](size_t i, Text& s) {
                    // Later stretches finish first now and then.
                    if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    s.text = std::to_string(i);
                };
            },
            [&](Text& s) { handed.push_back(std::stoul(s.text)); });
        ASSERT_EQ(handed.size(), 60u) << helpers;
        for (size_t i = 0; i < handed.size(); ++i) EXPECT_EQ(handed[i], i) << helpers;
        EXPECT_EQ(workers, helpers); // one worker a helper, kept from stretch to stretch
    }
}

TEST(OrderedStretchPool, StretchesWaitingForTheirTurnStayWithinTheBound) {
    // Each stretch holds 100 bytes against a bound of one: while the first
    // is handed on slowly, only the helpers already at work may finish, so
    // few stretches are begun, where without the bound all would be.
    constexpr unsigned kHelpers = 4;
    std::atomic<size_t> begun = 0;
    size_t begunByFirstTurn = 0;
    bool first = true;
    runOrderedStretches<Text>(
        200, kHelpers, 1,
        [&] {
            return [&](size_t, Text& s) {
                ++begun;
                s.text.assign(100, 'x');
            };
        },
        [&](Text& s) {
            if (first) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                begunByFirstTurn = begun;
                first = false;
            }
            std::string().swap(s.text);
        });
    EXPECT_EQ(begun, 200u);
    EXPECT_LE(begunByFirstTurn, 2 * kHelpers + 1);
}

TEST(OrderedStretchPool, AFailureComesBackInItsTurnAndStopsTheOthers) {
    std::atomic<size_t> begun = 0;
    std::vector<std::string> handed;
    try {
        runOrderedStretches<Text>(
            1000, 4, 1,
            [&] {
                return [&](size_t i, Text& s) {
                    ++begun;
                    s.text = std::to_string(i);
                    if (i == 5) throw std::runtime_error("stretch 5");
                };
            },
            [&](Text& s) { handed.push_back(s.text); });
        ADD_FAILURE() << "no failure came back";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "stretch 5");
    }
    EXPECT_EQ(handed, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_LT(begun, 1000u); // the helpers stopped, and were joined before the throw
}

} // namespace
