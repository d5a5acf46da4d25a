/*
 * Resizes a heap block and, unlike plain realloc, frees the old one on failure, so a caller may
 * overwrite its only pointer with the result.
 */
#include <cstdlib>

#include "core/cxx/log.h"

void *QLIBCRealloc(void *p, int cbSize) {
    if (cbSize <= 0) {
        free(p);
        return nullptr;
    }
    void *pNew = p == nullptr ? malloc(static_cast<size_t>(cbSize))
                              : realloc(p, static_cast<size_t>(cbSize));
    if (pNew == nullptr) {
        free(p);
        QLIBC_ERR(QLIBC_E_NOMEM);
    }
    return pNew;
}
