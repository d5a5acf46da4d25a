#include <cstring>

#include "disk/smart/smart_internal.h"

namespace {

struct ScsiCommand {
    unsigned char cdb[10];
    drav::smart::SgData data;
};

// Commands 10 to 25, in number order.
constexpr ScsiCommand kTable[] = {
    {{0x12, 0, 0, 0, 0x24}, drav::smart::SgData::kIn},        // INQUIRY
    {{0x12, 0x01, 0x80, 0, 0x40}, drav::smart::SgData::kIn},  // INQUIRY, unit serial number
    {{0x4D, 0, 0x43, 0, 0, 0, 0, 0, 0x40}, drav::smart::SgData::kIn},  // LOG SENSE 0x03
    {{0x4D, 0, 0x42, 0, 0, 0, 0, 0, 0x38}, drav::smart::SgData::kIn},  // LOG SENSE 0x02
    {{0x4D, 0, 0x45, 0, 0, 0, 0, 0, 0x40}, drav::smart::SgData::kIn},  // LOG SENSE 0x05
    {{0x4D, 0, 0x4D, 0, 0, 0, 0, 0, 0x10},
     drav::smart::SgData::kIn},  // LOG SENSE 0x0D, temperature
    {{0x4D, 0, 0x55, 0, 0, 0, 0, 0, 0x14}, drav::smart::SgData::kIn},  // LOG SENSE 0x15
    {{0x4D, 0, 0x50, 0, 0, 0, 0, 0x01, 0x94},
     drav::smart::SgData::kIn},                              // LOG SENSE 0x10, self-tests
    {{0x15, 0x11, 0, 0, 0x18}, drav::smart::SgData::kOut},   // MODE SELECT(6), PF and SP
    {{0x1A, 0, 0x1C, 0, 0x40}, drav::smart::SgData::kIn},    // MODE SENSE(6) 0x1C current
    {{0x1A, 0, 0x5C, 0, 0x40}, drav::smart::SgData::kIn},    // MODE SENSE(6) 0x1C changeable
    {{0x1A, 0, 0x0A, 0, 0x40}, drav::smart::SgData::kIn},    // MODE SENSE(6) control page
    {{0x03, 0, 0, 0, 0x12}, drav::smart::SgData::kIn},       // REQUEST SENSE
    {{0x1B, 0x01, 0, 0, 0, 0}, drav::smart::SgData::kNone},  // START STOP UNIT, immediate
    {{0x35}, drav::smart::SgData::kNone},                    // SYNCHRONIZE CACHE(10)
    {{0x00}, drav::smart::SgData::kNone},                    // TEST UNIT READY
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
    // Every command goes with ten bytes, whatever its own length.
    drav::smart::SgResult result;
    const unsigned len = cmd.data == drav::smart::SgData::kOut ? 24 : 512;
    if (drav::smart::SgRequest(fd, cdb, sizeof(cdb), cmd.data, pBuf, len, 30000, &result) != 0) {
        QLIBC_LOG(LOG_ERR, "ioctl SG_IO failed. command:%d", command);
        return -1;
    }
    if (command == SCSI_TEST_UNIT_READY) pBuf[0] = result.status;
    return 0;
}
