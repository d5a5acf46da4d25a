/*
 * Collects a record for each running array: DRAVRaidPathEnum supplies the paths, DRAVRaidInfoGet
 * reads each one and DRAVRaidListPush gathers the results. Arrays that are not running or have
 * vanished are passed over, while any other read failure discards everything gathered so far. The
 * result is the number of arrays, and the caller owns the list, which is null when that number is
 * 0.
 */
#include "storage/raid/raid_internal.h"

namespace {

// Whether a failed read means the array is gone rather than broken.
bool Vanished(int code) {
    return code == drav::storage::kErrBadPath || code == QLIBC_E_OPEN ||
           code == drav::storage::kErrNoArray;
}

}  // namespace

int DRAVRaidInfoEnum(RAID_LIST **ppList) {
    if (ppList == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    QLIBSZLIST *pPaths = QLIBCSzListAlloc(512);
    if (pPaths == nullptr) {
        QLIBC_LOG(LOG_DEBUG, "Failed to allocate list, errno=0x%X.\n", QLIBCErrGet());
        return -1;
    }
    if (DRAVRaidPathEnum(&pPaths) != 0) {
        QLIBC_LOG(LOG_DEBUG, "failed to enum RAID Path");
        QLIBCSzListFree(pPaths);
        return -1;
    }
    RAID_LIST *pList = nullptr;
    int count = 0;
    for (int i = 0; i < pPaths->nItem; ++i) {
        const char *szPath = QLIBCSzListGet(pPaths, i);
        RAID_INFO *pInfo = nullptr;
        int rc = DRAVRaidInfoGet(szPath, &pInfo);
        if (rc < 0) {
            // An array can be stopped between the listing of the paths and this read, so its
            // absence must not fail the whole enumeration.
            if (Vanished(QLIBCErrGet())) {
                QLIBC_LOG(LOG_DEBUG, "RAID not exist %s", szPath);
                continue;
            }
            QLIBC_LOG(LOG_DEBUG, "Failed to get RAID information %s, errno=0X%X", szPath,
                      QLIBCErrGet());
            // Only the list and the paths need freeing here: DRAVRaidInfoGet has already released
            // its own record when it fails.
            DRAVRaidListFree(pList);
            QLIBCSzListFree(pPaths);
            QLIBC_LOG(LOG_DEBUG, "failed to enum RAID info");
            return -1;
        }
        if (rc == 0) continue;
        // The list takes over the record only when the push succeeds; until then it has to be
        // freed here.
        if (DRAVRaidListPush(&pList, pInfo) != 0) {
            DRAVRaidInfoFree(pInfo);
            continue;
        }
        ++count;
    }
    QLIBCSzListFree(pPaths);
    *ppList = pList;
    return count;
}
