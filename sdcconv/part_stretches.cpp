#include "part_stretches.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace sdc::conv {

namespace {

struct Stretch {
    std::vector<DeflatedPiece> pieces;
    uint64_t bytes = 0;
    uint64_t replaced = 0;
    bool done = false;
    std::exception_ptr failure;
};

// Keeps a helper's pieces in its stretch.
class KeptPieces final : public PieceSink {
public:
    Stretch* into = nullptr;
    void take(DeflatedPiece& piece) override {
        into->bytes += piece.bytes.size();
        into->pieces.push_back(std::move(piece));
        piece = DeflatedPiece{};
    }
};

} // namespace

uint64_t writeStretchesAside(XmlOut& part, size_t count, unsigned helpers,
                             const std::function<void(size_t stretch, XmlOut& out)>& write) {
    std::vector<Stretch> stretches(count);
    std::mutex mutex;
    std::condition_variable changed;
    size_t claimed = 0, handed = 0; // stretches begun, and given to the package
    uint64_t waiting = 0;           // deflated bytes of stretches done and not yet handed on
    bool stop = false;
    const Unwritable unwritable = part.unwritable();
    auto helper = [&] {
        PieceDeflater deflater;
        XmlOut out(deflater, unwritable);
        KeptPieces kept;
        out.sendTo(&kept);
        uint64_t replacedBefore = 0;
        for (;;) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] {
                return stop || claimed == count || claimed == handed || waiting < kStretchesWaitingBytes;
            });
            if (stop || claimed == count) return;
            Stretch& s = stretches[claimed++];
            lock.unlock();
            kept.into = &s;
            try {
                write(size_t(&s - stretches.data()), out);
                out.flush();
            } catch (...) {
                s.failure = std::current_exception();
                out.clear();
            }
            s.replaced = out.unwritableReplaced() - replacedBefore;
            replacedBefore = out.unwritableReplaced();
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
    uint64_t replaced = 0;
    for (Stretch& s : stretches) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return s.done; });
        }
        if (s.failure) std::rethrow_exception(s.failure);
        for (DeflatedPiece& piece : s.pieces) {
            part.appendPiece(piece);
            std::string().swap(piece.bytes); // given back as soon as written (assigning would keep the room)
        }
        replaced += s.replaced;
        std::lock_guard lock(mutex);
        waiting -= s.bytes;
        ++handed;
        changed.notify_all();
    }
    return replaced;
}

} // namespace sdc::conv
