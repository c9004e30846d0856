// What one document may hold in memory while it is converted: the sheet
// being rebuilt, what its writer keeps until the document ends (a
// workbook's sheets, a chosen sheet, rows written apart by helper threads),
// and what reading the file takes (the compound file's tables, the streams
// a salvage gives back).
// Past the limit the document fails with MemoryLimitError, which names it.
// The grid sink and the writer of one document share one budget, from the
// thread that reads the document.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace sdc::host {

class MemoryLimitError : public std::runtime_error {
public:
    explicit MemoryLimitError(uint64_t limit);
    uint64_t limit;
};

class MemoryBudget {
public:
    explicit MemoryBudget(uint64_t limit = 0) : limit_(limit) {} // 0: no limit
    uint64_t limit() const { return limit_; }
    uint64_t held() const { return sheet_ + kept_; }
    // Whether n bytes more could be kept.
    bool fits(uint64_t n) const { return limit_ == 0 || sheet_ + kept_ + n <= limit_; }

    // What the sheet being rebuilt takes now, or is about to take; throws
    // when that and what is kept pass the limit.
    void holdSheet(uint64_t bytes) {
        check(bytes, kept_);
        sheet_ = bytes;
    }
    // n bytes more kept by a writer; throws when they pass the limit.
    void keep(uint64_t n) {
        check(sheet_, kept_ + n);
        kept_ += n;
    }
    void giveBack(uint64_t n) { kept_ -= n < kept_ ? n : kept_; }
    // The sheet just handed on is kept by the writer: its bytes move from
    // the sheet being rebuilt to what is kept.
    void keepHandedSheet(uint64_t bytes) {
        sheet_ -= bytes < sheet_ ? bytes : sheet_;
        kept_ += bytes;
    }

private:
    void check(uint64_t sheet, uint64_t kept) const {
        if (limit_ != 0 && sheet + kept > limit_) throw MemoryLimitError(limit_);
    }

    uint64_t limit_;
    uint64_t sheet_ = 0, kept_ = 0;
};

// Bytes kept in a budget for as long as this lives, such as a table sized
// from the file: each growth is asked for before the memory is taken.
class BudgetHold {
public:
    BudgetHold() = default; // holds nothing, in no budget
    explicit BudgetHold(MemoryBudget& budget) : budget_(&budget) {}
    BudgetHold(BudgetHold&& other) noexcept : budget_(other.budget_), held_(other.held_) { other.held_ = 0; }
    BudgetHold& operator=(BudgetHold&& other) noexcept {
        if (this != &other) {
            release();
            budget_ = other.budget_;
            held_ = other.held_;
            other.held_ = 0;
        }
        return *this;
    }
    ~BudgetHold() { release(); }

    // n bytes more; throws MemoryLimitError past the limit, holding no more then.
    void add(uint64_t n) {
        if (budget_) budget_->keep(n);
        held_ += n;
    }
    // Holds exactly n bytes: more asked for, or the rest given back.
    void hold(uint64_t n) {
        if (n > held_) add(n - held_);
        else giveBack(held_ - n);
    }
    void giveBack(uint64_t n) {
        n = n < held_ ? n : held_;
        if (budget_) budget_->giveBack(n);
        held_ -= n;
    }
    void release() { giveBack(held_); }
    uint64_t held() const { return held_; }

private:
    MemoryBudget* budget_ = nullptr;
    uint64_t held_ = 0;
};

} // namespace sdc::host
