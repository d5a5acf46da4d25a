#include <cstdlib>

#include "core/internal.h"

void QLIBCBdbFree(void *p) {
    free(p);
}
