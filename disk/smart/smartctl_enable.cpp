/*
 * Switches on a disk's health reporting in the way its transport needs. The ATA transports take a
 * single enable command. A SAS disk has its mode page read twice, as current values and as a mask
 * of what may change, then merged and written back.
 */
#include <cstring>

#include "disk/smart/smart_internal.h"

namespace {

// Informational exceptions on: warnings enabled, reported on request (method
// 6), no interval, one report; what the disk cannot change stays as it is.
int ScsiSmartEnable(int fd) {
    unsigned char current[512], changeable[512];
    if (sas_command_interface(fd, SCSI_MODE_SENSE_CURRENT, current) != 0) {
        QLIBC_LOG(LOG_ERR, "sas_command_interface SCSI_MOD_SENSE_CURRENT failed.");
        return -1;
    }
    if (sas_command_interface(fd, SCSI_MODE_SENSE_CHANGEABLE, changeable) != 0) {
        QLIBC_LOG(LOG_ERR, "sas_command_interface SCSI_MOD_SENSE_CHANGABLE failed.");
        return -1;
    }
    unsigned char list[512] = {};
    memcpy(list, current, 64);
    list[2] &= static_cast<unsigned char>(~0x10);
    // The page follows the 4-byte header and the block descriptors, whose length is in byte 3.
    // With one 8-byte descriptor it starts at 12, and its 12 bytes end at 24, the length
    // sas_command_interface sends.
    const size_t at = 4 + current[3];
    unsigned char *page = list + at;
    const unsigned char *cur = current + at;
    const unsigned char *mask = changeable + at;
    // A mask of 0x1D leaves just 0x10 set; a mask of 0 keeps the current byte.
    page[2] = mask[2] != 0 ? (0x10 & mask[2]) : cur[2];
    static constexpr unsigned char kWanted[9] = {6, 0, 0, 0, 0, 0, 0, 0, 1};
    // kWanted[0] belongs to page byte 3 and kWanted[8] to byte 11, the low byte of a big-endian
    // count.
    for (int i = 3; i <= 11; ++i) page[i] = mask[i] != 0 ? kWanted[i - 3] : cur[i];
    if (sas_command_interface(fd, SCSI_MODE_SELECT, list) != 0) {
        QLIBC_LOG(LOG_ERR, "sas_command_interface SCSI_MODE_SELECT failed.");
        return -1;
    }
    return 0;
}

}  // namespace

int SmartEnable(const char *szPath, int fd) {
    SMART_COMMAND_INTERFACE iface = SmartCommandInterfaceGet(szPath);
    if (iface != sas_command_interface) {
        unsigned char buf[512];
        if (iface(fd, SMART_ATA_ENABLE, buf) != 0) {
            QLIBC_LOG(LOG_ERR, "AtaSmartEnable failed.");
            return -1;
        }
        return 0;
    }
    if (ScsiSmartEnable(fd) != 0) {
        QLIBC_LOG(LOG_ERR, "ScsiSmartEnable failed.");
        return -1;
    }
    return 0;
}
