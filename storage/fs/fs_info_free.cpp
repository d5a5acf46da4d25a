/*
 * Frees a record got from FSInfoGet, which is one calloc block; null is accepted.
 */
#include <cstdlib>

#include "storage/storage_internal.h"

void FSInfoFree(FS_INFO *pInfo) {
    free(pInfo);
}
