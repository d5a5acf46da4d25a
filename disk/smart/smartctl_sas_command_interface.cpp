#include <cstring>

#include "core/platform/drive_cmd.h"
#include "disk/smart/smart_internal.h"

namespace {

enum class Data { kIn, kOut, kNone };

struct ScsiCommand {
    unsigned char cdb[10];
    Data data;
};

// Commands 10 to 25, in number order.
constexpr ScsiCommand kTable[] = {
    {{0x12, 0, 0, 0, 0x24}, Data::kIn},                    // INQUIRY
    {{0x12, 0x01, 0x80, 0, 0x40}, Data::kIn},              // INQUIRY, unit serial number
    {{0x4D, 0, 0x43, 0, 0, 0, 0, 0, 0x40}, Data::kIn},     // LOG SENSE 0x03
    {{0x4D, 0, 0x42, 0, 0, 0, 0, 0, 0x38}, Data::kIn},     // LOG SENSE 0x02
    {{0x4D, 0, 0x45, 0, 0, 0, 0, 0, 0x40}, Data::kIn},     // LOG SENSE 0x05
    {{0x4D, 0, 0x4D, 0, 0, 0, 0, 0, 0x10}, Data::kIn},     // LOG SENSE 0x0D, temperature
    {{0x4D, 0, 0x55, 0, 0, 0, 0, 0, 0x14}, Data::kIn},     // LOG SENSE 0x15
    {{0x4D, 0, 0x50, 0, 0, 0, 0, 0x01, 0x94}, Data::kIn},  // LOG SENSE 0x10, self-tests
    {{0x15, 0x11, 0, 0, 0x18}, Data::kOut},                // MODE SELECT(6), PF and SP
    {{0x1A, 0, 0x1C, 0, 0x40}, Data::kIn},                 // MODE SENSE(6) 0x1C current
    {{0x1A, 0, 0x5C, 0, 0x40}, Data::kIn},                 // MODE SENSE(6) 0x1C changeable
    {{0x1A, 0, 0x0A, 0, 0x40}, Data::kIn},                 // MODE SENSE(6) control page
    {{0x03, 0, 0, 0, 0x12}, Data::kIn},                    // REQUEST SENSE
    {{0x1B, 0x01, 0, 0, 0, 0}, Data::kNone},               // START STOP UNIT, immediate
    {{0x35}, Data::kNone},                                 // SYNCHRONIZE CACHE(10)
    {{0x00}, Data::kNone},                                 // TEST UNIT READY
};

}  // namespace

int sas_command_interface(int fd, int command, unsigned char *pBuf) {
    if (command < SCSI_INQUIRY || command > SCSI_TEST_UNIT_READY) {
        QLIBC_LOG(LOG_ERR, "sas_command_interface unknown command:%d", command);
        return -1;
    }
    const ScsiCommand &cmd = kTable[command - SCSI_INQUIRY];
    unsigned char cdb[10];
    memcpy(cdb, cmd.cdb, sizeof(cdb));
    if (command == SCSI_START_STOP_UNIT) cdb[4] = pBuf[0] & 1;
    unsigned char sense[32] = {};
    sg_io_hdr_t hdr = {};
    hdr.interface_id = 'S';
    hdr.cmdp = cdb;
    // Every command goes with ten bytes, whatever its own length.
    hdr.cmd_len = sizeof(cdb);
    hdr.sbp = sense;
    hdr.mx_sb_len = sizeof(sense);
    hdr.timeout = 30000;
    switch (cmd.data) {
        case Data::kIn:
            // Nothing of an earlier answer is taken for this one's.
            memset(pBuf, 0, 512);
            hdr.dxfer_direction = SG_DXFER_FROM_DEV;
            hdr.dxferp = pBuf;
            hdr.dxfer_len = 512;
            break;
        case Data::kOut:
            hdr.dxfer_direction = SG_DXFER_TO_DEV;
            hdr.dxferp = pBuf;
            hdr.dxfer_len = 24;
            break;
        case Data::kNone:
            hdr.dxfer_direction = SG_DXFER_NONE;
            break;
    }
    if (qlibc::platform::DriveCmd().sgIo(fd, &hdr) != 0) {
        QLIBC_LOG(LOG_ERR, "ioctl SG_IO failed. command:%d", command);
        return -1;
    }
    if (command == SCSI_TEST_UNIT_READY) pBuf[0] = hdr.status;
    return 0;
}
