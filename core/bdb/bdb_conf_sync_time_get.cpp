/*
 * Reads the integer record under kConfSyncTimeKey and returns it in a malloc'd int; *ppTime is set
 * only when both steps succeed.
 */
#include "core/bdb/bdb_internal.h"

#include <cstdlib>

int QLIBCBdbConfSyncTimeGet(QLIBBDB *pDb, void **ppTime) {
    using namespace qlibc::bdb;
    if (!QLIBC_CHECK_ARG(ppTime != nullptr, "((void *)0) != ppTime")) return -1;
    int time = 0;
    if (IntRecordGet(pDb, kConfSyncTimeKey, kConfSyncTimeKeyLen, &time) != 0) return -1;
    auto *p = static_cast<int *>(malloc(sizeof(int)));
    if (p == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    *p = time;
    *ppTime = p;
    return 0;
}
