// --max-output: the bytes one document may write, over all its outputs (a
// workbook's counted as the library writes its sheets, before packing).
// Writes past it fail, the output is abandoned, and the user is told which
// limit was met.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace sdc::conv {

class OutputBudget {
public:
    explicit OutputBudget(uint64_t limit) : left_(limit), limit_(limit) {}
    // Takes n bytes; false, once and for all, when they are more than are left.
    bool take(uint64_t n) {
        uint64_t left = left_.load(std::memory_order_relaxed);
        do {
            if (n > left) {
                exceeded_ = true;
                return false;
            }
        } while (!left_.compare_exchange_weak(left, left - n, std::memory_order_relaxed));
        return true;
    }
    bool exceeded() const { return exceeded_; }
    uint64_t limit() const { return limit_; }

private:
    std::atomic<uint64_t> left_;
    uint64_t limit_;
    std::atomic<bool> exceeded_{false};
};

// "10M", "1.5G", "500k", "4096": bytes, with K, M, G, T (powers of 1024)
// and an optional B or iB. Nothing for anything else, or 0.
std::optional<uint64_t> parseSize(const std::string& text);

// Without --max-output a document may write this many times its own size,
// and at least kLeastOutputLimit: no real document comes near (the largest
// ratio seen is a few dozen), while a small file whose cells each repeat a
// long text could otherwise fill the disk.
inline constexpr uint64_t kOutputPerInputByte = 1000;
inline constexpr uint64_t kLeastOutputLimit = uint64_t(1) << 30;

// The bytes a document of inputBytes may write: given is --max-output
// (0 for no limit), nothing for the default. 0: no limit.
uint64_t outputLimit(std::optional<uint64_t> given, uint64_t inputBytes);

// A size for people: "1 GiB", "1.5 GiB", "590 MiB", "100 KiB", "512 bytes".
std::string sizeText(uint64_t bytes);

// A stdio stream that writes through to another and counts what it writes
// against a budget; a write past it fails (errno EFBIG).
class BudgetedFile {
public:
    BudgetedFile(std::FILE* to, OutputBudget& budget);
    ~BudgetedFile(); // closes this stream, not the one it writes to
    BudgetedFile(const BudgetedFile&) = delete;
    BudgetedFile& operator=(const BudgetedFile&) = delete;

    std::FILE* file() { return file_; }

private:
    std::FILE* to_;
    OutputBudget& budget_;
    std::FILE* file_;
};

} // namespace sdc::conv
