/*
 * Reports AFP as running only when the runafp key has a value other than "no", in any case, and
 * the pid file names a live process.
 */
#include <strings.h>

#include "drav_service.h"

int DRAVAFPIsRunning(void) {
    char value[64] = "";
    if (QLIBCFileGetKeyValue("/etc/dravinfo.conf", "runafp", value, sizeof(value), 0) <= 0 ||
        strcasecmp(value, "no") == 0)
        return 0;
    return QLIBCProcIsPidFileAlive("/var/run/afpd.pid") == 1 ? 1 : 0;
}
