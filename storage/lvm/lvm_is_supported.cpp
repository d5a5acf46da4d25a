#include "storage/lvm/lvm_internal.h"

// Volume groups are built on md arrays: models without RAID have none.
int DRAVLvmIsSupported(void) {
    return QLIBCINFOSupportRaid();
}
