/*
 * Wraps a numbered ATA command in a SCSI ATA PASS-THROUGH(16) request and sends it through
 * SgRequest. Data lands straight in pBuf, while the power mode is taken from the sense bytes.
 */
#include <cstring>

#include "disk/smart/smart_internal.h"

int sat_command_interface(int fd, int command, unsigned char *pBuf) {
    using namespace drav::smart;
    if (command == SMART_ATA_PROBE) return 0;
    AtaCommand cmd;
    if (command == SMART_ATA_IDLE || !AtaCommandGet(command, &cmd)) {
        QLIBC_LOG(LOG_ERR, "unknown command:%d \n", command);
        return -1;
    }
    unsigned char cdb[16] = {};
    cdb[0] = 0x85;  // ATA PASS-THROUGH(16)
    // The protocol sits above bit 0: data-in 4 becomes 0x08, non-data 3 becomes 0x06.
    cdb[1] = static_cast<unsigned char>((cmd.dataIn ? 4 : 3) << 1);
    // 0x2C is 0x0C plus 0x20, the bit that asks for the ATA registers in the sense data even on
    // success.
    cdb[2] = command == SMART_ATA_CHECK_POWER_MODE ? 0x2C : cmd.dataIn ? 0x0E : 0x0C;
    cdb[4] = cmd.feature;
    cdb[6] = cmd.sectorCount;
    cdb[8] = cmd.lbaLow;
    cdb[10] = cmd.smart ? 0x4F : 0;
    cdb[12] = cmd.smart ? 0xC2 : 0;
    cdb[14] = cmd.command;
    SgResult result;
    if (SgRequest(fd, cdb, sizeof(cdb), cmd.dataIn ? SgData::kIn : SgData::kNone, pBuf, 512, 20000,
                  &result) != 0) {
        QLIBC_LOG(LOG_ERR, "sat ioctl HDIO_DRIVE_CMD error \n");
        return -1;
    }
    // The sector count of the ATA return descriptor.
    if (command == SMART_ATA_CHECK_POWER_MODE && result.senseLen > 13) pBuf[0] = result.sense[13];
    return 0;
}
