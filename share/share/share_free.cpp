/*
 * Frees the record as one heap block; null is allowed.
 */
#include <cstdlib>

#include "share/share/share_internal.h"

void DRAVShareFree(DRAVSHARE *pShare) {
    free(pShare);
}
