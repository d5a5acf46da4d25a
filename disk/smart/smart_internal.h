// Helpers shared by the SMART modules.
#pragma once

#include <cstddef>

#include "core/cxx/log.h"
#include "drav_smart.h"

namespace drav::smart {

// The ATA registers of one ATA-like command number.
struct AtaCommand {
    unsigned char command, feature, sectorCount, lbaLow;
    bool dataIn;  // 512 bytes come back
    bool smart;   // a SMART command (LBA mid 0x4F, high 0xC2)
};
// False for a number without an ATA command (9, the probe, included).
bool AtaCommandGet(int number, AtaCommand *pCmd);

// 0 when the bytes sum to 0 modulo 256.
unsigned char Checksum(const unsigned char *p, size_t n);

// The descriptor of the device for the SMART routines (read-only, non-blocking).
int OpenDevice(const char *szPath);

}  // namespace drav::smart
