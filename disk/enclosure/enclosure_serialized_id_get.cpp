/*
 * Reads the id stored behind a serialized record, once the record's layout has been checked.
 */
#include <cstring>

#include "disk/enclosure/enclosure_internal.h"

int EnclosureSerializedIdGet(const ENCLOSURE_INFO *pInfo, int *pId) {
    using namespace drav::enclosure;
    NativeLayout l;
    if (pInfo == nullptr || pId == nullptr || !NativeRecordIsLaidOut(pInfo, &l))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    int32_t id;
    // l.id counts from the node in front of the record, so the node's size is taken off.
    memcpy(&id, reinterpret_cast<const char *>(pInfo) + (l.id - sizeof(ENCLOSURE_LIST)),
           sizeof(id));
    *pId = id;
    return 0;
}
