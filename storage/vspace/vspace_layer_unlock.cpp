/*
 * Gives up the layer lock and closes its stream; a second call finds NULL and does nothing.
 */
#include <sys/file.h>

#include <cstdio>

#include "storage/vspace/vspace_internal.h"

void DRAVVirtualSpaceLayerUnlock(FILE **ppLock) {
    if (ppLock == nullptr || *ppLock == nullptr) return;
    if (flock(fileno(*ppLock), LOCK_UN) != 0) QLIBC_LOG(LOG_ERR, "failed to unlock, errno=%m");
    fclose(*ppLock);
    *ppLock = nullptr;
}
