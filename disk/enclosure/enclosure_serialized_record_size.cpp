/*
 * Gives the length from a serialized record through its id, without the node in front; 0 if
 * invalid.
 */
#include "disk/enclosure/enclosure_internal.h"

int EnclosureSerializedRecordSize(const ENCLOSURE_INFO *pInfo) {
    using namespace drav::enclosure;
    NativeLayout l;
    if (pInfo == nullptr || !NativeRecordIsLaidOut(pInfo, &l)) return 0;
    return static_cast<int>(l.end - sizeof(ENCLOSURE_LIST));
}
