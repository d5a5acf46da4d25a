/*
 * Sends a numbered ATA command through the SCSI send-command ioctl, with the ATA registers placed
 * right behind a six-byte CDB. One buffer carries the request out and the answer back, so the
 * results are read from where the registers were.
 */
#include <cerrno>
#include <cstring>

#include "core/platform/drive_cmd.h"
#include "disk/smart/smart_internal.h"

int marvell_command_interface(int fd, int command, unsigned char *pBuf) {
    using namespace drav::smart;
    const auto &drive = qlibc::platform::DriveCmd();
    if (command == SMART_ATA_PROBE) {
        if (drive.scsiSend(fd, nullptr) == 0 || errno == EINVAL) return 0;
        QLIBC_LOG(LOG_ERR, "marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n");
        return -1;
    }
    AtaCommand cmd;
    if (!AtaCommandGet(command, &cmd)) return -1;
    // For this command pBuf is input: its first byte replaces the table's zero as the standby
    // timer.
    if (command == SMART_ATA_IDLE) cmd.sectorCount = pBuf[0];
    // Two 4-byte lengths and 540 bytes of data make 548; the registers start at 8 + 6 = 14.
    unsigned char req[548] = {};
    const uint32_t length = 540;
    memcpy(req, &length, 4);
    memcpy(req + 4, &length, 4);
    static constexpr unsigned char kCdb[6] = {0x0C, 0, 0, 0, 0x06, 0};
    memcpy(req + 8, kCdb, sizeof(kCdb));
    unsigned char *ata = req + 14;
    ata[0] = cmd.command;
    ata[1] = cmd.lbaLow;
    ata[2] = cmd.feature;
    ata[3] = cmd.sectorCount;
    if (drive.scsiSend(fd, req) != 0) {
        QLIBC_LOG(LOG_ERR, "marvell ioctl SCSI_IOCTL_SEND_COMMAND error \n");
        return -1;
    }
    if (command == SMART_ATA_CHECK_POWER_MODE)
        pBuf[0] = ata[3];
    else if (cmd.dataIn)
        memcpy(pBuf, ata, 512);
    return 0;
}
