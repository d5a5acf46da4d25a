/*
 * Frees a list of host records with all they own.
 */
#include <cstdlib>

#include "disk/eunit/eunit_internal.h"

void DRAVEBoxHostInfoFree(EBOX_HOST_INFO *pList) {
    while (pList != nullptr) {
        EBOX_HOST_INFO *next = pList->next;
        QLIBCSzListFree(pList->disks);
        // The first handle is part of the record itself; only those behind it are separate.
        DRAVEBoxHandleFree(pList->handle.next);
        free(pList);
        pList = next;
    }
}
