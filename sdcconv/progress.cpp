/*
 * Draws conversion progress on a stream, either as a bar rewritten in place or as separate lines,
 * with messages fitted in between. One mutex guards the counters, the drawing state and the
 * writes: advance(), message() and a ticker thread each take it and then call drawLocked(), which
 * picks the style and decides whether enough time has passed. Methods ending in Locked expect
 * their caller to hold that mutex.
 */
#include "progress.h"

namespace sdc::conv {

namespace {

// Work that ends sooner than this shows no progress at all.
constexpr auto kQuietStart = std::chrono::milliseconds(700);
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr auto kLineEvery = std::chrono::seconds(2);
constexpr int kBarWidth = 30;

} // namespace

Progress::Progress(std::FILE* err, Style style, uint64_t totalWork, uint64_t totalItems)
    : err_(err), style_(style), totalWork_(totalWork), totalItems_(totalItems),
      start_(std::chrono::steady_clock::now()), lastDraw_(start_) {
    if (style_ == Style::None) return;
    ticker_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        // The wait gives the mutex up while it sleeps. A timeout with stopping_ still false
        // redraws, so the seconds move even when no document finishes.
        while (!stop_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; }))
            drawLocked(true);
    });
}

Progress::~Progress() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    // Joined with the mutex free: the ticker must take it again to leave its wait.
    if (ticker_.joinable()) ticker_.join();
    std::lock_guard lock(mutex_);
    clearLocked();
}

void Progress::message(const std::string& line) {
    std::lock_guard lock(mutex_);
    clearLocked();
    std::fprintf(err_, "%s\n", line.c_str());
    std::fflush(err_);
    drawLocked(true);
}

void Progress::advance(uint64_t work) {
    std::lock_guard lock(mutex_);
    doneWork_ += work;
    ++doneItems_;
    drawLocked(false);
}

void Progress::clearLocked() {
    // Nothing drawn, nothing written: the line style never sets drawn_, so no control codes reach
    // a file.
    if (!drawn_) return;
    std::fputs("\r\033[K", err_);
    std::fflush(err_);
    drawn_ = false;
}

void Progress::lineLocked(bool documentDone) {
    // One line when a document is done, or every few seconds while one is
    // read, never more often than that.
    const auto now = std::chrono::steady_clock::now();
    // A finished document needs 1 s since the last line, a tick 2 s.
    if (now - start_ < kQuietStart || now - lastDraw_ < (documentDone ? kLineEvery / 2 : kLineEvery)) return;
    lastDraw_ = now;
    // Without a work total the documents are counted. drawLocked() has checked doneItems_ <
    // totalItems_, so this cannot divide by zero.
    const double fraction = totalWork_ ? static_cast<double>(doneWork_) / static_cast<double>(totalWork_)
                                       : static_cast<double>(doneItems_) / static_cast<double>(totalItems_);
    std::fprintf(err_, "sdcconv: %llu of %llu files, %d%%, %.0f s\n", static_cast<unsigned long long>(doneItems_),
                 static_cast<unsigned long long>(totalItems_), static_cast<int>(fraction * 100 + 0.5),
                 std::chrono::duration<double>(now - start_).count());
    std::fflush(err_);
}

void Progress::drawLocked(bool force) {
    if (style_ == Style::Lines) {
        if (doneItems_ < totalItems_) lineLocked(!force); // advance() is the one call that does not force
        return;
    }
    // Once the last document is done the bar goes away instead of showing 100%.
    if (style_ != Style::Bar || doneItems_ >= totalItems_) {
        clearLocked();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < kQuietStart) return;
    if (!force && drawn_ && now - lastDraw_ < kRedraw) return;
    lastDraw_ = now;
    const double fraction = totalWork_ ? static_cast<double>(doneWork_) / static_cast<double>(totalWork_)
                                       : static_cast<double>(doneItems_) / static_cast<double>(totalItems_);
    // Rounded to the nearest cell: a fraction of 0.25 gives 7.5 + 0.5, so 8 of 30.
    const int filled = static_cast<int>(fraction * kBarWidth + 0.5);
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::fprintf(err_, "\r\033[K[%s] %3d%%  %llu/%llu files  %.0f s", bar, static_cast<int>(fraction * 100 + 0.5),
                 static_cast<unsigned long long>(doneItems_), static_cast<unsigned long long>(totalItems_), seconds);
    std::fflush(err_);
    drawn_ = true;
}

} // namespace sdc::conv
