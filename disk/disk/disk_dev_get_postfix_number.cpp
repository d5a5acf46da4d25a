/*
 * Resolves a device to its number in two steps: the table under /tmp gives its GUID, and
 * DRAVDiskGUIDGetPostfixNumber finds the number mapped to that GUID.
 */
#include "disk/disk/disk_internal.h"

int DRAVDiskDevGetPostfixNumber(const char *szDev, int *pNumber, DISK_PORT_TYPE type) {
    if (szDev == nullptr || pNumber == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    *pNumber = -1;
    const char *table = type == DISK_PORT_ESATA ? "/tmp/esataguidtab"
                        : type == DISK_PORT_USB ? "/tmp/usbguidtab"
                                                : nullptr;
    if (table == nullptr) {
        QLIBC_LOG(LOG_ERR, "DISK_PORT_TYPE unsupported %d", type);
        return QLIBC_FAIL(QLIBC_E_NOTFOUND);
    }
    char guid[257];
    // A result of 1 counts as not found too, not only 0 and errors.
    if (QLIBCFileGetKeyValue(table, szDev, guid, sizeof(guid), 0) <= 1)
        return QLIBC_FAIL(QLIBC_E_NOTFOUND);
    return DRAVDiskGUIDGetPostfixNumber(guid, pNumber, type);
}
