/*
 * Removes the first item and returns its text, which still lies in the block.
 */
#include "core/qlibc.h"

const char *QLIBCSzListShift(QLIBSZLIST *pList) {
    return QLIBCSzListRemove(pList, 0);
}
