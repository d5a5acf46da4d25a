/*
 * Frees a result together with its items, which share one block; null is allowed.
 */
#include <cstdlib>

#include "core/qlibc.h"

void QLIBCMResultFree(QLIBMRESULT *pMResult) {
    free(pMResult);
}
