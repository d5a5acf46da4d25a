/*
 * Frees a section list, reading each link before its node goes; null is an empty list.
 */
#include <cstdlib>

#include "drav_service.h"

void DRAVDDNSListFree(DRAV_DDNS_SECTION *pList) {
    while (pList != nullptr) {
        DRAV_DDNS_SECTION *pNext = pList->pNext;
        free(pList);
        pList = pNext;
    }
}
