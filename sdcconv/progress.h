// Messages and the progress on standard error, shared by the threads that
// convert: each message is one whole line. On a terminal the progress is a
// bar, cleared before a message and redrawn after it; into a file or a pipe
// it is a plain line now and then.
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
    enum class Style { None, Bar, Lines };
    // totalWork: in any unit, e.g. input bytes; totalItems: documents.
    Progress(std::FILE* err, Style style, uint64_t totalWork, uint64_t totalItems);
    ~Progress(); // clears the bar

    void message(const std::string& line);
    // One document done, worth work units.
    void advance(uint64_t work);

private:
    void drawLocked(bool force);
    void clearLocked();
    void lineLocked(bool documentDone);

    std::FILE* err_;
    Style style_;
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
