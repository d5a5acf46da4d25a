/*
 * Returns the item right after the first one equal to the key; a key in last place gives null.
 */
#include <cstring>

#include "disk/usb/usb_internal.h"

const char *DRAVUSBListValueAfterKey(const QLIBSZLIST *pList, const char *szKey) {
    if (pList == nullptr || szKey == nullptr) return nullptr;
    for (int i = 0; i + 1 < pList->nItem; ++i)
        if (strcmp(QLIBCSzListGet(pList, i), szKey) == 0) return QLIBCSzListGet(pList, i + 1);
    return nullptr;
}
