/*
 * Marks one port of an enclosure as not valid. The index counts from 0 and is checked against the
 * port count first, and a record without a port array is refused like a bad index.
 */
#include "disk/enclosure/enclosure_internal.h"

int WidePortInvalidSet(ENCLOSURE_INFO *pInfo, int index) {
    if (pInfo == nullptr || index < 0) {
        QLIBC_LOG(LOG_ERR, "Error parameter for UpLinkIsVaild().");
        return -1;
    }
    int count = DRAVEnclosurePortCountGet(pInfo);
    if (count < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to DRAVEnclosurePortCountGet().");
        return -1;
    }
    if (index >= count || pInfo->ports == nullptr) {
        QLIBC_LOG(LOG_ERR, "Error Parameter for WidePortInvalidSet().");
        return -1;
    }
    pInfo->ports[index].valid = 0;
    return 0;
}
