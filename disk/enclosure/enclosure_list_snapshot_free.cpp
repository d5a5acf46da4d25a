/*
 * Releases a snapshot list as a serialized list; null returns -1.
 */
#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureListSnapshotFree(ENCLOSURE_LIST *pList) {
    if (pList == nullptr) return -1;
    return EnclosureSerializedListFree(pList);
}
