/*
 * Frees a chain of handles, reading each next pointer before its owner goes.
 */
#include <cstdlib>

#include "disk/eunit/eunit_internal.h"

void DRAVEBoxHandleFree(EBOX_HANDLE *pFirst) {
    while (pFirst != nullptr) {
        EBOX_HANDLE *next = pFirst->next;
        free(pFirst);
        pFirst = next;
    }
}
