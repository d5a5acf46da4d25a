/*
 * Finds the GUID and partition number of the external disk behind a path. The path must parse to a
 * USB or eSATA volume; the port of its mounted device then picks the table in /tmp, and the disk's
 * name is the key looked up there. Returns 1 with both outputs set, 0 when the volume or the port
 * is neither USB nor eSATA, and -1 on a failed step.
 */
#include <cstdio>

#include "drav_disk.h"
#include "storage/storage_internal.h"

int DRAVFSExtDevGUIDPartNumGet(const char *szPath, char *szGUID, int cbGUID, int *pPartNum) {
    if (szPath == nullptr || szGUID == nullptr || cbGUID <= 0 || pPartNum == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    DRAV_VOLUME_PATH vol;
    if (DRAVVolumePathParse(szPath, &vol) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to parse volume path of [%s]", szPath);
        return -1;
    }
    if ((vol.kind & (DRAV_VOLUME_USB | DRAV_VOLUME_ESATA)) == 0) return 0;
    DRAVVOLINFOLIST node;
    if (drav::storage::ExternalVolInfoGet(szPath, &node) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to get mount volume info of [%s]", szPath);
        return -1;
    }
    const char *table;
    switch (DRAVExternalDiskPortCheck(node.device)) {
        case DISK_PORT_USB:
            table = "/tmp/usbguidtab";
            break;
        case DISK_PORT_ESATA:
            table = "/tmp/esataguidtab";
            break;
        default:
            return 0;
    }
    char disk[32];
    int partNum = 0;
    // "/dev/sdq1" gives "sdq" and 1 (n is 2); "/dev/sdq" ends after the letters, so n is 1 and the
    // whole disk counts as partition 0.
    int n = sscanf(node.device, "/dev/%31[a-z]%d", disk, &partNum);
    if (n == 1) {
        partNum = 0;
    } else if (n != 2) {
        QLIBC_LOG(LOG_ERR, "Fail to parse dev name and partition number from [%s]", node.device);
        return -1;
    }
    if (QLIBCFileGetKeyValue(table, disk, szGUID, cbGUID, 0) <= 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get GUID of %s from %s", disk, table);
        return -1;
    }
    *pPartNum = partNum;
    return 1;
}
