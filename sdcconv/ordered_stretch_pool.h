// The ordered stretch pool: stretches of work (a sheet's rows) done on
// helper threads, each into pieces of its own, and handed on one after the
// other on the calling thread as each one's turn comes, so that what comes
// out is what one thread writes. What a stretch holds, how a helper writes
// it and where its pieces go are the caller's.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace sdc::conv {

// Runs stretches 0 to count - 1 on `helpers` threads. Each helper makes its
// own worker with makeWorker() (a worker may keep state from one stretch to
// the next) and calls worker(i, stretch) for each stretch it claims, lowest
// first; stretch.bytes() then says what the stretch holds, a failed one
// too. hand(stretch) gives each stretch on, in order, on this thread, and
// should give back its pieces as it goes. Stretches done and not yet handed
// on hold at most about waitingBytes (the next one in order is always
// started). A failure on a helper is thrown here when its stretch's turn
// comes; on any way out the helpers are told to stop and are joined.
template <class Stretch, class MakeWorker, class Hand>
void runOrderedStretches(size_t count, unsigned helpers, uint64_t waitingBytes, MakeWorker&& makeWorker, Hand&& hand) {
    struct Slot {
        Stretch stretch;
        uint64_t bytes = 0;
        bool done = false;
        std::exception_ptr failure;
    };
    std::vector<Slot> slots(count);
    std::mutex mutex;
    std::condition_variable changed;
    size_t claimed = 0, handed = 0; // stretches begun, and handed on
    uint64_t waiting = 0;           // bytes of stretches done and not yet handed on
    bool stop = false;
    auto helper = [&] {
        auto worker = makeWorker();
        for (;;) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stop || claimed == count || claimed == handed || waiting < waitingBytes; });
            if (stop || claimed == count) return;
            Slot& s = slots[claimed];
            const size_t i = claimed++;
            lock.unlock();
            try {
                worker(i, s.stretch);
            } catch (...) {
                s.failure = std::current_exception();
            }
            s.bytes = s.stretch.bytes();
            lock.lock();
            s.done = true;
            waiting += s.bytes;
            changed.notify_all();
        }
    };
    std::vector<std::jthread> threads;
    // Declared after the threads, so ended first: on the way out, a failure
    // too, the helpers are told to stop before they are joined.
    struct StopHelpers {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        ~StopHelpers() {
            std::lock_guard lock(mutex);
            stop = true;
            changed.notify_all();
        }
    } stopHelpers{mutex, changed, stop};
    for (unsigned h = 0; h < helpers; ++h) threads.emplace_back(helper);
    for (Slot& s : slots) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return s.done; });
        }
        if (s.failure) std::rethrow_exception(s.failure);
        hand(s.stretch);
        std::lock_guard lock(mutex);
        waiting -= s.bytes;
        ++handed;
        changed.notify_all();
    }
}

} // namespace sdc::conv
