/*
 * Releases the list and its strings together, as they share one block; null is accepted.
 */
#include <cstdlib>

#include "core/qlibc.h"

void QLIBCSzListFree(QLIBSZLIST *pList) {
    free(pList);
}
