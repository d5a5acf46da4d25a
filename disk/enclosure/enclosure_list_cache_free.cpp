/*
 * Frees a cached-list copy by passing it to EnclosureSerializedListFree.
 */
#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureListCacheFree(ENCLOSURE_LIST *pList) {
    return EnclosureSerializedListFree(pList);
}
