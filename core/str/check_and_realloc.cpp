/*
 * Makes sure a heap block holds at least cbNeed bytes, allocating it when *ppData is NULL, keeping
 * it when the recorded size is enough and growing it to exactly cbNeed otherwise.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/cxx/log.h"

int QLIBCCheckAndRealloc(void **ppData, int *pcbAlloc, int cbNeed) {
    if (!QLIBC_CHECK_ARG(ppData != nullptr, "((void *)0) != ppData")) return -1;
    if (!QLIBC_CHECK_ARG(pcbAlloc != nullptr, "((void *)0) != pcbAlloc")) return -1;
    if (!QLIBC_CHECK_ARG(cbNeed > 0, "0 < cbNeed")) return -1;
    // Only this first block is zeroed; the bytes that a later growth adds are not cleared.
    if (*ppData == nullptr) {
        *ppData = calloc(1, static_cast<size_t>(cbNeed));
        if (*ppData == nullptr) {
            // Keep errno before the logging calls can change it.
            int e = errno;
            QLIBC_LOG(LOG_ERR, "NULL == *ppData, NULL == malloc(%zd). errno=%d/%s",
                      static_cast<ssize_t>(cbNeed), e, strerror(e));
            return QLIBC_FAIL(QLIBC_E_NOMEM);
        }
        *pcbAlloc = cbNeed;
        return 0;
    }
    if (!QLIBC_CHECK_ARG(*pcbAlloc != 0, "0 != *pcbAlloc")) return -1;
    if (*pcbAlloc >= cbNeed) return 0;
    int cbOld = *pcbAlloc;
    *ppData = QLIBCRealloc(*ppData, cbNeed);  // records 0x0200 and frees the old block
    // The old block is gone and *ppData is NULL, while *pcbAlloc keeps the old size; the next call
    // allocates anew and does not look at that size.
    if (*ppData == nullptr) {
        int e = errno;
        QLIBC_LOG(LOG_ERR, "NULL != *ppData, cbNeed=[%zd] > *pcbAlloc=[%zd]. errno=%d/%s",
                  static_cast<ssize_t>(cbNeed), static_cast<ssize_t>(cbOld), e, strerror(e));
        return -1;
    }
    *pcbAlloc = cbNeed;
    return 0;
}
