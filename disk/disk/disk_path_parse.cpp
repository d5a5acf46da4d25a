/*
 * Breaks a disk path into the slot, container, port, partition and enclosure of a DISK_ID. On SAS
 * models DRAVDiskSASPathParse reads them from the name; elsewhere the port check gives the type,
 * and the letters behind "sd" give the position. The results gather in locals and are stored at
 * the end, so a failure leaves *pDiskId untouched.
 */
#include <cstring>
#include <string>

#include "disk/disk/disk_internal.h"

int DRAVDiskPathParse(const char *szDiskPath, DISK_ID *pDiskId) {
    using namespace drav::disk;
    if (szDiskPath == nullptr || pDiskId == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    int slot = 0, cnr = DISK_CNR_INTERNAL, port = 0, partNum = 0, enclosureId = 0;
    int type = DISK_PORT_NONE;
    if (QLIBCINFOSupportSas()) {
        if (DRAVDiskSASPathParse(szDiskPath, &slot, &enclosureId, &partNum, &type) != 0) {
            QLIBC_LOG(LOG_ERR, "failed to parse sas disk: %s", szDiskPath);
            return -1;
        }
        (void)DiskPortTypeToCnr(type, &cnr);
    } else {
        type = DRAVExternalDiskPortCheck(szDiskPath);
        if (type == DISK_PORT_NONE) {
            QLIBC_LOG(LOG_ERR, "bad paramters: unknown device, disk path: %s", szDiskPath);
            return -1;
        }
        const char *shortName = SkipDevPrefix(szDiskPath);
        char whole[128];
        partNum = DRAVDiskPartitionNumGet(shortName, whole, sizeof(whole));
        // A name whose number cannot be read counts as a whole disk, partition 0.
        if (partNum < 0) partNum = 0;
        if (DiskPortTypeToCnr(type, &cnr) != 0) QLIBC_LOG(LOG_ERR, "Unknown diskType");
        const char *letters =
            std::string_view(shortName).starts_with("sd") ? shortName + 2 : shortName;
        if (type == DISK_PORT_EUNIT) {
            port = letters[0] - 'a' + 1;
            // With one letter the slot repeats the port: sdc gives 3 for both. With more, as in
            // sdgb, the port is 7 from the 'g' and the slot comes from the disk's place in its
            // unit.
            if (letters[1] == '\0' || (letters[1] >= '0' && letters[1] <= '9')) {
                slot = port;
            } else {
                // The units list whole disks: a partition takes the place of its disk.
                std::string path = std::string("/dev/") + whole;
                char unit[32];
                int at = DRAVEBoxDiskUnitNameGet(path.c_str(), unit, sizeof(unit));
                // Places count from 0 and slots from 1, which leaves slot 0 for a disk that no
                // unit lists.
                slot = at < 0 ? 0 : at + 1;
            }
        } else {
            // The port stays 0 for these types; sdb gives slot 2.
            slot = letters[0] - 'a' + 1;
        }
    }
    pDiskId->slot = slot;
    pDiskId->cnr = cnr;
    pDiskId->port = port;
    pDiskId->partNum = partNum;
    pDiskId->enclosureId = enclosureId;
    return 0;
}
