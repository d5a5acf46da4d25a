#include <strings.h>

#include "drav_share.h"

int DRAVNetBkpIsEnabled(void) {
    if (QLIBCFileLock(0x805, 3) != 0) return 0;
    char value[20] = "";
    int n = QLIBCFileGetKeyValue("/etc/dravinfo.conf", "runnetbkp", value, sizeof(value), 0);
    (void)QLIBCFileUnlock(0x800);
    return n > 0 && strcasecmp(value, "yes") == 0 ? 1 : 0;
}
