#include "disk/smart/smart_internal.h"
#include "drav_disk.h"

SMART_COMMAND_INTERFACE SmartCommandInterfaceGet(const char *szPath) {
    // A disk behind a SAS controller goes that way even on a Marvell system.
    switch (DRAVDiskSCSIProtocolGet(szPath)) {
        case 1:
            return sat_command_interface;
        case 2:
            return sas_command_interface;
        default:
            break;
    }
    return DRAVDiskIsMvSocDriver(szPath) == 1 ? marvell_command_interface : ata_command_interface;
}
