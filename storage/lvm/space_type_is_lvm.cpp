/*
 * Tells whether a space type counts as LVM: pools and unused spaces do in any case, volumes and
 * iSCSI LUNs only when flag is 0.
 */
#include "storage/lvm/lvm_internal.h"

int DRAVSpaceTypeIsLvm(int type, int flag) {
    switch (type) {
        case DRAV_SPACE_TYPE_VOLUME:
        case DRAV_SPACE_TYPE_ISCSI_LUN:
            return flag == 0 ? 1 : 0;
        case DRAV_SPACE_TYPE_POOL:
        case DRAV_SPACE_TYPE_UNUSED:
            return 1;
        default:
            return 0;
    }
}
