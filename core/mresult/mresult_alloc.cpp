#include <cstdlib>

#include "core/internal.h"
#include "mresult_internal.h"

QLIBMRESULT *QLIBCMResultAlloc(void) {
    auto *p = static_cast<QLIBMRESULT *>(calloc(1, qlibc::mresult::kFirstSize));
    if (p == nullptr) {
        QLIBC_ERR(QLIBC_E_NOMEM);
        return nullptr;
    }
    p->cbAlloc = qlibc::mresult::kFirstSize;
    return p;
}
