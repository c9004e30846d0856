/*
 * Reads a size from text, writes one for people, picks the limit for one document and counts a
 * stdio stream against an OutputBudget. BudgetedFile is a custom stream in front of another: as
 * its buffer empties, writeCounted takes the bytes from the budget and only then passes them on.
 * The budget and the inner file must outlive it, since closing it can still write.
 */
#include "output_budget.h"

#include "atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace sdc::conv {

std::optional<uint64_t> parseSize(const std::string& text) {
    double number = 0;
    const char* end = text.data() + text.size();
    const auto [rest, ec] = std::from_chars(text.data(), end, number);
    if (ec != std::errc() || rest == text.data() || number <= 0) return std::nullopt;
    std::string unit(rest, end);
    double scale = 1;
    if (!unit.empty()) {
        static constexpr const char* kUnits = "KMGT";
        const char* at = std::strchr(kUnits, std::toupper(static_cast<unsigned char>(unit[0])));
        if (at && *at) {
            // K stands at index 0, hence the + 1: "1.5G" is 1.5 * 1024^3 = 1610612736 bytes.
            scale = std::pow(1024.0, double(at - kUnits + 1));
            unit.erase(0, 1);
        }
        if (!unit.empty() && strcasecmp(unit.c_str(), "B") != 0 && strcasecmp(unit.c_str(), "iB") != 0)
            return std::nullopt;
    }
    const double bytes = number * scale;
    // The upper bound lies just under 2^64 (about 1.8447e19), so a number that passes it fits the
    // cast; "0.5" is less than one byte and gives nothing.
    if (bytes < 1 || bytes > 1.8e19) return std::nullopt;
    return static_cast<uint64_t>(bytes);
}

uint64_t outputLimit(std::optional<uint64_t> given, uint64_t inputBytes) {
    if (given) return *given;
    // Dividing first keeps the product from wrapping. A 1 MiB input gives 1048576000, under the
    // floor of 2^30, so the floor applies; 2 MiB gives 2097152000.
    const uint64_t proportional =
        inputBytes > UINT64_MAX / kOutputPerInputByte ? UINT64_MAX : inputBytes * kOutputPerInputByte;
    return std::max(kLeastOutputLimit, proportional);
}

std::string sizeText(uint64_t bytes) {
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    double value = double(bytes);
    size_t unit = 0;
    for (value /= 1024; value >= 1024 && unit + 1 < std::size(kUnits); value /= 1024) ++unit;
    char text[32];
    // One decimal only below 10 and only when there is a fraction: 1536 is "1.5 KiB", 2048 is "2
    // KiB".
    std::snprintf(text, sizeof text, value < 10 && value != std::floor(value) ? "%.1f %s" : "%.0f %s", value,
                  kUnits[unit]);
    return text;
}

namespace {

ssize_t writeCounted(void* cookie, const char* buffer, size_t size) {
    auto* self = static_cast<std::pair<std::FILE*, OutputBudget*>*>(cookie);
    // The whole block is taken or refused, so a refused one writes nothing; returning 0 makes
    // stdio report the failure.
    if (!self->second->take(size)) {
        errno = EFBIG;
        return 0;
    }
    return ssize_t(std::fwrite(buffer, 1, size, self->first));
}

int closeCounted(void* cookie) {
    delete static_cast<std::pair<std::FILE*, OutputBudget*>*>(cookie);
    return 0;
}

} // namespace

BudgetedFile::BudgetedFile(std::FILE* to, OutputBudget& budget) : to_(to), budget_(budget) {
    const cookie_io_functions_t io{nullptr, writeCounted, nullptr, closeCounted};
    auto* cookie = new std::pair<std::FILE*, OutputBudget*>(to_, &budget_);
    file_ = ::fopencookie(cookie, "w", io);
    if (!file_) {
        // Without a stream closeCounted is never called, so the pair is freed here.
        delete cookie;
        throw OutputError(std::string("cannot count the output against --max-output: ") + std::strerror(errno));
    }
}

BudgetedFile::~BudgetedFile() {
    std::fclose(file_);
}

} // namespace sdc::conv
