/*
 * Allocates a zeroed result, so it starts without items or plugin error, and records the block's
 * size for later growth.
 */
#include <cstdlib>

#include "core/cxx/log.h"
#include "core/mresult/mresult_internal.h"

QLIBMRESULT *QLIBCMResultAlloc(void) {
    auto *p = static_cast<QLIBMRESULT *>(calloc(1, qlibc::mresult::kFirstSize));
    if (p == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    p->cbAlloc = qlibc::mresult::kFirstSize;
    return p;
}
