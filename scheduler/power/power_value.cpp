#include "scheduler/power/power_internal.h"

namespace {

struct Field {
    int shift;
    int width;  // the mask a value is cut to
};
// enabled 1 bit, weekday mask 7 bits, hour 5 bits, minute 6 bits.
constexpr Field kFields[] = {{24, 1}, {16, 127}, {8, 31}, {0, 63}};

bool Known(int field) {
    return field >= 0 && field < static_cast<int>(sizeof(kFields) / sizeof(kFields[0]));
}

}  // namespace

namespace drav::power {

const char *KindName(int kind) {
    return kind == DRAV_POWER_KIND_ON ? "Power On schedule" : "Power Off schedule";
}

}  // namespace drav::power

int DRAVAutoPowerValueUnpack(int packed, int field) {
    if (!Known(field)) return 0;
    // Each field is read back as a signed byte; nothing is cut on reading.
    return static_cast<signed char>(static_cast<unsigned>(packed) >> kFields[field].shift & 0xff);
}

int DRAVAutoPowerValuePack(int *pPacked, int field, int value) {
    if (pPacked == nullptr) return 0;
    if (!Known(field)) return *pPacked;
    const Field &f = kFields[field];
    unsigned packed = static_cast<unsigned>(*pPacked);
    packed &= ~(static_cast<unsigned>(f.width) << f.shift);
    packed |= (static_cast<unsigned>(value) & static_cast<unsigned>(f.width)) << f.shift;
    *pPacked = static_cast<int>(packed);
    return *pPacked;
}
