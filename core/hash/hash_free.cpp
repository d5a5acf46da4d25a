/*
 * One free releases slots and strings together, since NewBlock allocates them as a single block.
 */
#include <cstdlib>

#include "core/qlibc.h"

void QLIBCSzHashFree(QLIBSZHASH *pHash) {
    free(pHash);
}
