/*
 * Chooses the volume a service is to live on. A volume that already holds its data is taken first,
 * otherwise the first one in list order that passes both Suitable and ContainerFits. The form
 * without a list passes null, which makes AnyVolume visit the mounted volumes instead.
 */
#include <string>

#include "drav/storage_owners.h"
#include "service/svcshare/svcshare_internal.h"

namespace {

using namespace drav::svcshare;

// Internal volumes may hold a service only where their space lies on internal
// disks, unless the model lets RAIDs span expansion units.
bool ContainerFits(const DRAVVOLINFOLIST &vol) {
    if (vol.kind != DRAV_VOLUME_INTERNAL && vol.kind != DRAV_VOLUME_INTERNAL_X) return true;
    if (QLIBCINFODefaultIsYes("supportraidcross") == 1) return true;
    SPACE_FILTER filter = {};
    filter.szReference = vol.path;
    SPACE_INFO *pList = nullptr;
    const int rc = DRAVSpaceInfoEnum(&filter, &pList);
    // Takes ownership before the result is tested, so the list is released on every return below.
    drav::SpaceInfoListPtr spaces(pList);
    if (rc < 0 || !spaces) {
        QLIBC_LOG(LOG_DEBUG, "Failed to get space %s info", vol.path);
        return false;
    }
    // Only the head of the returned list is looked at.
    if (spaces->containerKind != DRAV_SPACE_CONTAINER_INTERNAL) {
        QLIBC_LOG(LOG_DEBUG, "Space container type is %d", spaces->containerKind);
        return false;
    }
    return true;
}

}  // namespace

int DRAVServiceNewVolumeDecideFromList(DRAVVOLINFOLIST *pList, DRAV_SERVICE_INFO *pServ,
                                       char *szVolPath, int cb) {
    if (pServ == nullptr || szVolPath == nullptr || cb < 1) return QLIBC_FAIL(QLIBC_E_PARAM);
    // The volume that already holds the data wins over an earlier one.
    const int held = DRAVServiceDataSearch(pList, pServ, szVolPath, cb);
    // Both 0 and -1 go on to a fresh choice.
    if (held == 1) return 1;
    const Masks masks = MasksOf(*pServ);
    std::string chosen;
    (void)AnyVolume(pList, masks, [&](const DRAVVOLINFOLIST &vol) {
        if (!Suitable(vol, masks) || !ContainerFits(vol)) return false;
        chosen = vol.path;
        return true;
    });
    // The search's own result is returned, so with no fitting volume the answer is 0 or -1, and
    // only 1 means szVolPath was filled.
    if (chosen.empty()) return QLIBC_FAIL_AS(DRAV_E_SHARE_NOVOL, held);
    return Answer(chosen, szVolPath, cb) ? 1 : -1;
}

int DRAVServiceNewVolumeDecide(DRAV_SERVICE_INFO *pServ, char *szVolPath, int cb) {
    return DRAVServiceNewVolumeDecideFromList(nullptr, pServ, szVolPath, cb);
}
