/*
 * Answers 1 when the volume holding a path can take shares, else 0.
 */
#include "drav_storage.h"
#include "share/shareset/shareset_internal.h"

int ShareVolumeWritableCheck(const char *szPath) {
    if (szPath == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    DRAVVOLINFOLIST node = {};
    if (DRAVMountVolInfoGet(szPath, &node) != 0) {
        QLIBC_LOG(LOG_ERR, "DRAVMountVolInfoGet() failed" QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return 0;
    }
    // A failed lookup, an unmounted volume and a read-only one all answer 0; only the recorded
    // error tells them apart.
    if (node.mounted == 0) return QLIBC_FAIL_AS(DRAV_E_SHARE_NOVOL, 0);
    if (node.writable != 0) return 1;
    // External disks may be mounted read-only and still take shares.
    if (node.kind == DRAV_VOLUME_USB || node.kind == DRAV_VOLUME_ESATA) return 1;
    return QLIBC_FAIL_AS(DRAV_E_MOVE_READONLY, 0);
}
