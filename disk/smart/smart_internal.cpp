#include "disk/smart/smart_internal.h"

#include <fcntl.h>

#include <cstring>

#include "core/platform/drive_cmd.h"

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

int SgRequest(int fd, unsigned char *pCdb, unsigned char cdbLen, SgData dir, unsigned char *pData,
              unsigned len, unsigned timeoutMs, SgResult *pResult) {
    sg_io_hdr_t hdr = {};
    hdr.interface_id = 'S';
    hdr.cmdp = pCdb;
    hdr.cmd_len = cdbLen;
    hdr.sbp = pResult->sense;
    hdr.mx_sb_len = sizeof(pResult->sense);
    hdr.timeout = timeoutMs;
    hdr.dxfer_direction = dir == SgData::kIn    ? SG_DXFER_FROM_DEV
                          : dir == SgData::kOut ? SG_DXFER_TO_DEV
                                                : SG_DXFER_NONE;
    if (dir != SgData::kNone) {
        // Nothing of an earlier answer is taken for this one's.
        if (dir == SgData::kIn) memset(pData, 0, len);
        hdr.dxferp = pData;
        hdr.dxfer_len = len;
    }
    if (qlibc::platform::DriveCmd().sgIo(fd, &hdr) != 0) return -1;
    pResult->status = hdr.status;
    pResult->senseLen = hdr.sb_len_wr;
    return 0;
}

int OpenDevice(const char *szPath) {
    return open(szPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace drav::smart
