/*
 * Releases memory with the C library's free, so null is accepted.
 */
#include <cstdlib>

#include "core/cxx/log.h"

void QLIBCBdbFree(void *p) {
    free(p);
}
