/*
 * Gives 1 when runnetbkp reads as yes under the file lock, else 0, also when the lock fails.
 */
#include <strings.h>

#include "core/cxx/info.h"
#include "drav_share.h"

int DRAVNetBkpIsEnabled(void) {
    if (QLIBCFileLock(0x805, 3) != 0) return 0;
    const bool yes = qlibc::info::LiveIsYes("runnetbkp");
    (void)QLIBCFileUnlock(0x800);
    return yes ? 1 : 0;
}
