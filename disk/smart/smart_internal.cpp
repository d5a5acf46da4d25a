#include "disk/smart/smart_internal.h"

#include <fcntl.h>

namespace drav::smart {

bool AtaCommandGet(int number, AtaCommand *pCmd) {
    static constexpr AtaCommand kTable[] = {
        {0xB0, 0xD8, 0, 1, false, true},  // SMART ENABLE OPERATIONS
        {0xB0, 0xD0, 1, 0, true, true},   // SMART READ DATA
        {0xB0, 0xD1, 1, 1, true, true},   // SMART READ THRESHOLDS
        {0xB0, 0xD5, 1, 6, true, true},   // SMART READ LOG, the self-test log
        {0xE5, 0, 0, 0, false, false},    // CHECK POWER MODE
        {0xE3, 0, 0, 0, false, false},    // IDLE, the standby timer from the caller
        {0xE0, 0, 0, 0, false, false},    // STANDBY IMMEDIATE
        {0xEC, 0, 1, 0, true, false},     // IDENTIFY DEVICE
        {0xA1, 0, 1, 0, true, false},     // IDENTIFY PACKET DEVICE
    };
    if (number < 0 || number >= static_cast<int>(sizeof(kTable) / sizeof(kTable[0]))) return false;
    *pCmd = kTable[number];
    return true;
}

unsigned char Checksum(const unsigned char *p, size_t n) {
    unsigned char sum = 0;
    for (size_t i = 0; i < n; ++i) sum = static_cast<unsigned char>(sum + p[i]);
    return sum;
}

int OpenDevice(const char *szPath) {
    return open(szPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace drav::smart
