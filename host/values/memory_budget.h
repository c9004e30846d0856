// What one document may hold in memory while it is converted: the sheet
// being rebuilt, and what its writer keeps until the document ends (a
// workbook's sheets, a chosen sheet, rows written apart by helper threads).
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

} // namespace sdc::host
