// The filter's identity, its version marker and its information items.
#include <cstring>

#include "build_stamp.h"
#include "filter/entry_points.h"
#include "interface/export.h"

SDC_EXPORT const FilterIdentity soc_id_name = {kFilterIdentityId, kFilterFileType, SDC_FILTER_DISPLAY_NAME};

namespace {
// A leading NUL hides the marker from a plain string read of the pointer.
constexpr char kVersionBytes[] = "\0KMZ_VER=" SDC_BUILD_VERSION;
static_assert(sizeof(kVersionBytes) == 1 + 8 + sizeof(SDC_BUILD_VERSION));

// The compiler's own stamp: "Mmm dd yyyy" and "hh:mm:ss", each with its NUL.
constexpr char kBuildDate[] = __DATE__;
constexpr char kBuildTime[] = __TIME__;
static_assert(sizeof(kBuildDate) == 12 && sizeof(kBuildTime) == 9);

void PutU16(void* answer, uint16_t value) { std::memcpy(answer, &value, sizeof value); }
void PutU32(void* answer, uint32_t value) { std::memcpy(answer, &value, sizeof value); }
}  // namespace

SDC_EXPORT const char* const version = kVersionBytes;

SDC_EXPORT int32_t VwGetInfo(void* answer, uint16_t item) {
    // The 16-bit answers of items 1 to 11, in item order; items 8 and 9 are texts.
    constexpr uint16_t kSmallAnswers[] = {0, 20, 80, 0, 400, 440, 1, 0, 0, 0, 0, 0};
    switch (item) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 10: case 11:
        PutU16(answer, kSmallAnswers[item]);
        return 1;
    case 7:
        PutU16(answer, soc_id_name.filterId);
        return 1;
    case 8:
        std::memcpy(answer, kBuildDate, sizeof kBuildDate);
        return 1;
    case 9:
        std::memcpy(answer, kBuildTime, sizeof kBuildTime);
        return 1;
    case 12:
        PutU32(answer, 0x12345678u);
        return 1;
    case 13:
        PutU32(answer, 0);
        return 1;
    default:  // 0, and 14 and above: not answered, the area is not touched
        return 0;
    }
}
