#include "storage/storage_internal.h"

DRAVVOLINFOLIST *DRAVVolInfoListSort(DRAVVOLINFOLIST *pList) {
    // Exchange of neighbours until none is out of order: stable, and the
    // lists are a handful of volumes.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (DRAVVOLINFOLIST **pp = &pList; *pp != nullptr && (*pp)->next != nullptr;
             pp = &(*pp)->next) {
            DRAVVOLINFOLIST *a = *pp, *b = a->next;
            if (a->number > b->number) {
                a->next = b->next;
                b->next = a;
                *pp = b;
                swapped = true;
            }
        }
    }
    return pList;
}
