/*
 * Returns 1 when the stored sync time differs from the given one, earlier or later, and -1 when it
 * cannot be read.
 */
#include "core/bdb/bdb_internal.h"

int QLIBCBdbIsNeedToRebuild(QLIBBDB *pDb, int time) {
    using namespace qlibc::bdb;
    if (!QLIBC_CHECK_ARG(pDb != nullptr, "((void *)0) != pDb")) return -1;
    int stored = 0;
    if (IntRecordGet(pDb, kConfSyncTimeKey, kConfSyncTimeKeyLen, &stored) != 0) return -1;
    return stored != time ? 1 : 0;
}
