#include <cerrno>
#include <cstring>

#include "core/platform/drive_cmd.h"
#include "disk/smart/smart_internal.h"

int ata_command_interface(int fd, int command, unsigned char *pBuf) {
    using namespace drav::smart;
    const auto &drive = qlibc::platform::DriveCmd();
    if (command == SMART_ATA_PROBE) {
        // The driver takes no argument for the probe: EINVAL still says it is there.
        if (drive.driveCmd(fd, nullptr) == 0 || errno == EINVAL) return 0;
        return QLIBC_FAIL(QLIBC_E_IO);
    }
    AtaCommand cmd;
    if (command == SMART_ATA_IDLE || !AtaCommandGet(command, &cmd)) return -1;
    if (command == SMART_ATA_IDENTIFY || command == SMART_ATA_PIDENTIFY) {
        unsigned char identity[512];
        // Bit 15 of word 0: not an ATA disk, which answers the other identify.
        if (drive.getIdentity(fd, identity) == 0 && (identity[1] & 0x80) != 0)
            cmd.command = command == SMART_ATA_IDENTIFY ? 0xA1 : 0xEC;
    }
    unsigned char args[4 + 512] = {cmd.command, cmd.lbaLow, cmd.feature, cmd.sectorCount};
    if (drive.driveCmd(fd, args) != 0) return QLIBC_FAIL(QLIBC_E_IO);
    if (command == SMART_ATA_CHECK_POWER_MODE) {
        // The driver hands back status, error and sector count.
        pBuf[0] = args[2];
    } else if (cmd.dataIn) {
        memcpy(pBuf, args + 4, 512);
    }
    return 0;
}
