// Commands sent to a disk through the kernel's drive interfaces, as a table of
// operation functions: the IDE identity and drive-command requests, the SCSI
// generic request and the SCSI send-command request. The real table issues
// the ioctls. When kMachineFixtureDir exists the fixture answers from
// "<fixture>/drive/<device name>/", keyed by the request's bytes in hex:
//   "identity"          HDIO_GET_IDENTITY
//   "cmd-<4 bytes>"     HDIO_DRIVE_CMD ("cmd-probe" without an argument)
//   "sg-<CDB>"          SG_IO
//   "mv-<10 bytes>"     SCSI_IOCTL_SEND_COMMAND: the CDB and the ATA bytes
//                       ("mv-probe" without an argument)
// Each key's files: "<key>.data" (bytes copied to the request's data: the
// identity's 512 bytes, the drive command's whole buffer from its register
// bytes, the SG data-in, the send-command buffer behind its two lengths),
// "<key>.status" (the SCSI status, decimal), "<key>.sense" (sense bytes) and
// "<key>.errno" (the request fails with that errno). A request without any of
// them fails with ENOTTY, as an unknown ioctl does. Every request is appended
// to "requests" there: its kind and key, and for SG_IO the direction, length
// and time-out and the data sent.
#pragma once

#include <scsi/sg.h>

#pragma GCC visibility push(default)

namespace qlibc::platform {

// Every operation returns -1 with errno set on failure, as ioctl does.
struct DriveCmdOps {
    int (*getIdentity)(int fd, unsigned char pIdentity[512]);
    // pArgs: 4 register bytes and 512 data bytes, or nullptr (the probe).
    int (*driveCmd)(int fd, unsigned char *pArgs);
    int (*sgIo)(int fd, sg_io_hdr_t *pHdr);
    // pReq: two u32 lengths, then the CDB and data; nullptr (the probe).
    int (*scsiSend)(int fd, unsigned char *pReq);
};

// The table in force (see core/platform/seam.h).
const DriveCmdOps &DriveCmd();

}  // namespace qlibc::platform

#pragma GCC visibility pop
