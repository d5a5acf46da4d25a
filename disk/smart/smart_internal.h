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

// An SG_IO request of a CDB with a 32-byte sense buffer: data of len bytes
// in (cleared first), out, or none (pData nullptr); 0 or -1 as the ioctl.
struct SgResult {
    unsigned char status = 0;
    unsigned char sense[32] = {};
    unsigned char senseLen = 0;
};
enum class SgData { kIn, kOut, kNone };
int SgRequest(int fd, unsigned char *pCdb, unsigned char cdbLen, SgData dir, unsigned char *pData,
              unsigned len, unsigned timeoutMs, SgResult *pResult);

// The descriptor of the device for the SMART routines (read-only, non-blocking).
int OpenDevice(const char *szPath);

}  // namespace drav::smart
