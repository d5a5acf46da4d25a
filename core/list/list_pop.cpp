/*
 * Removes the last item; an empty list gives index -1, which the removal refuses with null.
 */
#include "core/qlibc.h"

const char *QLIBCSzListPop(QLIBSZLIST *pList) {
    return QLIBCSzListRemove(pList, pList != nullptr ? pList->nItem - 1 : 0);
}
