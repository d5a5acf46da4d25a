/*
 * Frees a phy list, reading each link before its node goes; null returns -1.
 */
#include <cstdlib>

#include "disk/enclosure/enclosure_internal.h"

int DRAVSMPPhyListFree(ENCLOSURE_PHY *pList) {
    if (pList == nullptr) return -1;
    while (pList != nullptr) {
        ENCLOSURE_PHY *next = pList->next;
        free(pList);
        pList = next;
    }
    return 0;
}
