// The option store behind UTGetGlobalOption. The host sets options before it
// runs documents; the filter only reads them.
#include "host_control.h"
#include "interface/host_services.h"

#include <array>
#include <cstring>
#include <map>
#include <mutex>

namespace {

constexpr size_t kMaxOptionBytes = 64;

// Only the first size bytes belong to the option; the rest stay zero.
struct OptionValue {
    std::array<uint8_t, kMaxOptionBytes> bytes{};
    uint32_t size = 0;
};

// The mutex guards values: each function below holds it while it touches the map.
struct OptionStore {
    std::mutex mutex;
    std::map<uint32_t, OptionValue> values;
};

OptionStore& store() {
    static OptionStore instance;
    return instance;
}

} // namespace

// Answers 0 when the option is found, 1 when it is not set and -1 for a null pointer. *size is the
// buffer's room on entry and the bytes copied on return; it changes only on success.
extern "C" __attribute__((visibility("default"))) int32_t UTGetGlobalOption(uint32_t option, void* buffer,
                                                                            uint32_t* size) {
    if (!buffer || !size) return -1;
    OptionStore& s = store();
    std::lock_guard lock(s.mutex);
    auto found = s.values.find(option);
    if (found == s.values.end()) return 1;
    // The smaller size wins: a 4-byte option read with *size 2 gives its first 2 bytes, with *size
    // 8 it gives 4.
    const uint32_t count = found->second.size < *size ? found->second.size : *size;
    std::memcpy(buffer, found->second.bytes.data(), count);
    *size = count;
    return 0;
}

namespace sdc::host {

void setOption(uint32_t option, uint32_t value) {
    // Shifts fix the byte order on any machine: 0x01020304 is stored as 04 03 02 01.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    setOptionBytes(option, bytes);
}

void setOptionBytes(uint32_t option, std::span<const uint8_t> bytes) {
    OptionValue value;
    // Longer input is cut to its first 64 bytes without an error.
    value.size = uint32_t(bytes.size() < kMaxOptionBytes ? bytes.size() : kMaxOptionBytes);
    std::memcpy(value.bytes.data(), bytes.data(), value.size);
    OptionStore& s = store();
    std::lock_guard lock(s.mutex);
    s.values[option] = value;
}

void clearOption(uint32_t option) {
    OptionStore& s = store();
    std::lock_guard lock(s.mutex);
    s.values.erase(option);
}

void clearAllOptions() {
    OptionStore& s = store();
    std::lock_guard lock(s.mutex);
    s.values.clear();
}

} // namespace sdc::host
