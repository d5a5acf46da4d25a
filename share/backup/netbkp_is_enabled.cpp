#include <strings.h>

#include "core/cxx/lock.h"
#include "drav_share.h"

int DRAVNetBkpIsEnabled(void) {
    qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kShared, 3);
    if (!lock.Held()) return 0;
    char value[20] = "";
    int n = QLIBCFileGetKeyValue("/etc/dravinfo.conf", "runnetbkp", value, sizeof(value), 0);
    (void)lock.Release();
    return n > 0 && strcasecmp(value, "yes") == 0 ? 1 : 0;
}
