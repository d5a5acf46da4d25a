/*
 * Splits a "/dev/vg<number>[/<volume>]" path into its parts. "/dev/vg1/volume_1" gives number 1
 * and lvName "volume_1"; "/dev/vg1" matches only the second pattern and leaves lvName empty.
 * *pPath is written only after a match.
 */
#include <cstdio>
#include <cstring>

#include "storage/lvm/lvm_internal.h"

int DRAVLvmPathParse(const char *szPath, LVM_PATH *pPath) {
    if (szPath == nullptr || pPath == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    int number = 0;
    char name[sizeof(pPath->lvName)] = "";
    if (sscanf(szPath, "/dev/vg%d/%256s", &number, name) != 2) {
        name[0] = '\0';
        if (sscanf(szPath, "/dev/vg%d", &number) != 1) {
            QLIBC_LOG(LOG_ERR, "Unsupported vg path: %s", szPath);
            return -1;
        }
    }
    pPath->number = number;
    snprintf(pPath->vgPath, sizeof(pPath->vgPath), "/dev/vg%d", number);
    snprintf(pPath->vgName, sizeof(pPath->vgName), "vg%d", number);
    memcpy(pPath->lvName, name, sizeof(name));
    return 0;
}
