#include "updater/analysis/analysis_internal.h"

int UPDTUmountForce(const char *szMountPoint) {
    return QLIBCExec("/bin/umount", "-f", szMountPoint, nullptr, nullptr);
}
