/*
 * Looks a GUID up backwards in a map file that leads from number to GUID: the file is loaded into
 * a hash, its keys are listed, and the key whose value equals the GUID is converted to the number.
 * *pNumber becomes -1 before the search, so each failure after the argument check leaves it at -1.
 */
#include <cstdlib>
#include <cstring>

#include "disk/disk/disk_internal.h"

int DRAVDiskGUIDGetPostfixNumber(const char *szGuid, int *pNumber, DISK_PORT_TYPE type) {
    if (szGuid == nullptr || pNumber == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    *pNumber = -1;
    const char *map = type == DISK_PORT_ESATA ? "/usr/drav/etc/esatano_guid.map"
                      : type == DISK_PORT_USB ? "/usr/drav/etc/usbno_guid.map"
                                              : nullptr;
    if (map == nullptr) {
        QLIBC_LOG(LOG_ERR, "DISK_PORT_TYPE unsupported %d", type);
        return -1;
    }
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(1024));
    qlibc::SzListPtr keys(QLIBCSzListAlloc(512));
    if (hash == nullptr || keys == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    if (QLIBCFileGetPair(map, qlibc::InOut(hash)) < 0) return -1;
    if (QLIBCSzHashEnumKey(hash.get(), qlibc::InOut(keys)) < 0) return -1;
    // The first key in slot order whose value is the GUID gives the number.
    for (int i = 0; i < keys->nItem; ++i) {
        const char *key = QLIBCSzListGet(keys.get(), i);
        const char *value = key != nullptr ? QLIBCSzHashGetValue(hash.get(), key) : nullptr;
        // The comparison minds upper and lower case, so the map must spell the GUID as the caller
        // does.
        if (value != nullptr && strcmp(value, szGuid) == 0) {
            *pNumber = atoi(key);
            return 0;
        }
    }
    return -1;
}
