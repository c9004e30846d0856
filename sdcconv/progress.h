// Messages and the progress bar on standard error, shared by the threads that
// convert: each message is one whole line, and the bar, when shown, is
// cleared before a message and redrawn after it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace sdc::conv {

class Progress {
public:
    // showBar: draw the bar at all (a terminal, or asked for); totalWork: in
    // any unit, e.g. input bytes; totalItems: documents.
    Progress(std::FILE* err, bool showBar, uint64_t totalWork, uint64_t totalItems);
    ~Progress(); // clears the bar

    void message(const std::string& line);
    // One document done, worth work units.
    void advance(uint64_t work);

private:
    void drawLocked(bool force);
    void clearLocked();

    std::FILE* err_;
    bool showBar_;
    uint64_t totalWork_, totalItems_;
    uint64_t doneWork_ = 0, doneItems_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_, lastDraw_;
    std::mutex mutex_;
    // Redraws the clock while a long document is still being read.
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread ticker_;
};

} // namespace sdc::conv
