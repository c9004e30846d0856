// Buffered output to a stdio file, filled without allocating, or to memory,
// as a list of the buffer's fillings (a part of an output made apart, kept
// without the slack of a growing string). Write errors are remembered and
// reported by flush().
#pragma once

#include "byte_words.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace sdc::conv {

class OutputBuffer {
public:
    explicit OutputBuffer(std::FILE* file) : file_(file) {}
    explicit OutputBuffer(std::vector<std::string>* memory) : memory_(memory) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    // A memory target keeps only what flush() handed it: keeping may throw.
    ~OutputBuffer() {
        if (!memory_) drain();
    }

    void put(char c) {
        if (used_ == kSize) drain();
        buffer_[used_++] = c;
    }
    void put(std::string_view text) {
        if (text.size() >= kSize / 2) { // large: written as it is, not copied first
            drain();
            write(text.data(), text.size());
            return;
        }
        if (text.size() > kSize - used_) drain();
        if (text.size() <= 16) byte_words::copyShort(buffer_ + used_, text.data(), text.size()); // most are
        else std::memcpy(buffer_ + used_, text.data(), text.size());
        used_ += text.size();
    }
    // For writers that copy and inspect at once: a place for up to n bytes
    // (n at most kCapacity), of which wrote(count) then keeps count.
    char* room(size_t n) {
        if (n > kSize - used_) drain();
        return buffer_ + used_;
    }
    void wrote(size_t count) { used_ += count; }
    static constexpr size_t kCapacity = 64 * 1024;

    // Hands everything to the file and flushes it; false after any error.
    bool flush() {
        drain();
        if (!failed_ && file_ && std::fflush(file_) != 0) fail();
        return !failed_;
    }
    bool failed() const { return failed_; }
    int error() const { return error_; } // errno of the first failure

private:
    static constexpr size_t kSize = kCapacity;

    void drain() {
        if (used_) write(buffer_, used_);
        used_ = 0;
    }
    void write(const char* data, size_t size) {
        if (memory_) memory_->emplace_back(data, size); // may throw, as memory runs out
        else if (!failed_ && std::fwrite(data, 1, size, file_) != size) fail();
    }
    void fail() {
        failed_ = true;
        error_ = errno;
    }

    std::FILE* file_ = nullptr;
    std::vector<std::string>* memory_ = nullptr;
    size_t used_ = 0;
    bool failed_ = false;
    int error_ = 0;
    char buffer_[kSize];
};

} // namespace sdc::conv
