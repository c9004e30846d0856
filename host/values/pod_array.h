// A growable array of plain values kept with realloc. A sheet's cells and
// texts reach tens of megabytes: a large block grows by having its pages
// remapped, not copied, and room is not zeroed. The pages of a large block
// are asked of the system a megabyte ahead of use, in one call, instead of
// one page fault for each page it fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace sdc::host {

// Makes the pages of [begin, end) present and writable now; only advice,
// which the system may decline.
void prefaultPages(void* begin, void* end);

// Large blocks that this thread's arrays gave back, kept for the arrays of its
// next document: taking one again asks nothing of the system, and its pages
// are present already. Mapping, growing and unmapping large blocks changes
// the address space, which holds up the page faults of every other thread of
// the process; a converter's worker keeps its blocks so that document after
// document costs none of that. Off until a thread asks for it.
//   keepLargeBlocks(most): keep up to most bytes of blocks (0: keep none and
//   free those kept).
void keepLargeBlocks(size_t mostBytes);
struct LargeBlock {
    void* data;
    size_t bytes;
    size_t present; // the leading bytes whose pages are present
};
// The largest block kept, or a null one.
LargeBlock takeLargeBlock();
// Keeps the block, or answers false (the caller frees it).
bool giveBackLargeBlock(const LargeBlock& block);
// The bytes this thread keeps now.
size_t largeBlocksKept();

template <class T>
class PodArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    PodArray() = default;
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;
    PodArray(PodArray&& other) noexcept { swap(other); }
    PodArray& operator=(PodArray&& other) noexcept {
        swap(other);
        return *this;
    }
    ~PodArray() {
        if (capacity_ * sizeof(T) < kPrefaultFrom ||
            !giveBackLargeBlock({data_, capacity_ * sizeof(T), present_ * sizeof(T)}))
            std::free(data_);
    }

    size_t size() const { return size_; }
    // Values that fit before the array next calls on the system.
    size_t capacity() const { return ready_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }

    void push_back(const T& value) {
        if (size_ == ready_) makeRoom(size_ + 1);
        data_[size_++] = value;
    }
    // A value at the end where the room is known to be there (size() < capacity()).
    void pushInRoom(const T& value) { data_[size_++] = value; }
    // A new value at the end, zeroed.
    T& emplace_back() {
        if (size_ == ready_) makeRoom(size_ + 1);
        return data_[size_++] = T{};
    }
    void append(const T* values, size_t count) {
        if (count > ready_ - size_) makeRoom(size_ + count);
        if (count != 0) std::memcpy(static_cast<void*>(data_ + size_), values, count * sizeof(T));
        size_ += count;
    }
    void reserve(size_t count) {
        if (count > ready_) makeRoom(count);
    }
    void clear() { size_ = 0; } // keeps the memory, as std::vector does
    // Gives back the room past the values, for an array kept long after it
    // is filled; where the system cannot, the room stays. A small block is
    // copied into one of its size, so that the block it leaves is free whole
    // for the next array (shrunk in place, each left a hole too small for
    // the next array's first block: 16,000 small sheets kept 117 MB of holes).
    void shrinkToFit() {
        if (size_ == capacity_) return;
        if (size_ == 0) {
            std::free(data_);
            data_ = nullptr;
            capacity_ = ready_ = present_ = 0;
            return;
        }
        void* fitted;
        if (capacity_ * sizeof(T) < kPrefaultFrom) {
            fitted = std::malloc(size_ * sizeof(T));
            if (!fitted) return;
            std::memcpy(fitted, static_cast<const void*>(data_), size_ * sizeof(T));
            std::free(data_);
        } else {
            fitted = std::realloc(static_cast<void*>(data_), size_ * sizeof(T));
        }
        if (!fitted) return;
        data_ = static_cast<T*>(fitted);
        capacity_ = ready_ = size_;
        if (present_ > size_) present_ = size_;
    }
    void truncate(size_t count) { size_ = count < size_ ? count : size_; }
    void swap(PodArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(ready_, other.ready_);
        std::swap(present_, other.present_);
    }

private:
    static constexpr size_t kPrefaultFrom = size_t(1) << 20;  // smaller blocks live among others in the heap
    static constexpr size_t kPrefaultAhead = size_t(1) << 20;

    [[gnu::noinline]] void makeRoom(size_t needed) {
        if (needed > capacity_) grow(needed);
        if (capacity_ * sizeof(T) < kPrefaultFrom) {
            ready_ = capacity_;
            return;
        }
        size_t ready = needed + kPrefaultAhead / sizeof(T);
        if (ready > capacity_) ready = capacity_;
        if (ready > present_) {
            prefaultPages(data_ + present_, data_ + ready);
            present_ = ready;
        }
        ready_ = ready;
    }

    void grow(size_t needed) {
        size_t next = capacity_ ? capacity_ * 2 : 4096 / sizeof(T);
        if (next < needed) next = needed;
        if (next > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        if (capacity_ * sizeof(T) < kPrefaultFrom && next * sizeof(T) >= kPrefaultFrom && adoptKeptBlock(next))
            return;
        void* grown = std::realloc(static_cast<void*>(data_), next * sizeof(T));
        if (!grown) throw std::bad_alloc();
        data_ = static_cast<T*>(grown);
        capacity_ = next;
        if (ready_ > size_) ready_ = size_;  // pages past the values may be new
        if (present_ > size_) present_ = size_;
    }

    // Moves the values into the largest block the thread kept, grown to
    // next values where it is shorter; false when none is kept.
    bool adoptKeptBlock(size_t next) {
        LargeBlock kept = takeLargeBlock();
        if (!kept.data) return false;
        if (kept.bytes < next * sizeof(T)) {
            void* grown = std::realloc(kept.data, next * sizeof(T));
            if (!grown) {
                if (!giveBackLargeBlock(kept)) std::free(kept.data);
                throw std::bad_alloc();
            }
            kept = {grown, next * sizeof(T), kept.present < kept.bytes ? kept.present : kept.bytes};
        }
        if (size_) std::memcpy(kept.data, static_cast<const void*>(data_), size_ * sizeof(T));
        std::free(data_);
        data_ = static_cast<T*>(kept.data);
        capacity_ = kept.bytes / sizeof(T);
        present_ = kept.present / sizeof(T);
        if (present_ > capacity_) present_ = capacity_;
        if (ready_ > size_) ready_ = size_;
        return true;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t ready_ = 0;  // at most capacity_: the room whose pages were asked for
    size_t present_ = 0;  // at most capacity_: the room whose pages are known to be present
};

} // namespace sdc::host
