/*
 * Finds the space of the SSD behind a flashcache. A space path or reference is first resolved to
 * its cache layer, whose status names the SSD device; otherwise the device given in the request is
 * used. The status comes from functions looked up in the flashcache library, and is released
 * through that same library after the lookup.
 */
#include <string>

#include "storage/space/space_internal.h"
#include "storage/vspace/flashcache_lib.h"
#include "drav_vspace.h"

// One of the three search fields is enough. On success the caller receives the list; on failure
// ppList is left untouched.
int DRAVSpaceSSDCacheInfoGet(const SPACE_SSD_CACHE_REQ *pReq, SPACE_INFO **ppList) {
    if (pReq == nullptr || ppList == nullptr ||
        (pReq->szSpacePath == nullptr && pReq->szReference == nullptr &&
         pReq->szCacheDev == nullptr)) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    drav::flashcache::Library lib;
    DRAV_FLASHCACHE_STAT *stat = nullptr;
    DRAVFlashCacheStatFreeFn statFree = nullptr;
    // The lookup is a lambda so that each of its early returns still passes through the release of
    // the status below.
    auto steps = [&]() {
        std::string cacheDev = pReq->szCacheDev != nullptr ? pReq->szCacheDev : "";
        if (pReq->szSpacePath != nullptr || pReq->szReference != nullptr) {
            char layer[128] = "";
            const VSPACE_LAYER_REF ref = {pReq->szReference, pReq->szSpacePath};
            if (DRAVVirtualSpaceLayerPathGet(DRAV_VSPACE_LAYER_FCACHE, &ref, layer, sizeof(layer)) <
                0) {
                QLIBC_LOG(LOG_ERR, "failed to get layer path of [%s] or [%s]" QLIBC_ERR_STATE_FMT,
                          pReq->szSpacePath != nullptr ? pReq->szSpacePath : "(null)",
                          pReq->szReference != nullptr ? pReq->szReference : "(null)",
                          QLIBC_ERR_STATE_ARGS);
                return -1;
            }
            auto statGet = lib.Get<DRAVFlashCacheStatGetFn>("DRAVFlashCacheStatGet");
            if (statGet == nullptr) return -1;
            const DRAV_FLASHCACHE_KEY key = drav::flashcache::Key(DRAV_FLASHCACHE_BY_DEVICE, layer);
            if (statGet(&key, &stat, 0, 0) < 0 || stat == nullptr) {
                QLIBC_LOG(LOG_ERR, "failed to get status of flashcache [%s]" QLIBC_ERR_STATE_FMT,
                          layer, QLIBC_ERR_STATE_ARGS);
                return -1;
            }
            // The device reported by the cache replaces one named in the request. It is copied
            // into the string, as the status is freed later.
            cacheDev = stat->szSSDDev;
        }
        SPACE_FILTER filter = {};
        filter.szPath = cacheDev.c_str();
        SPACE_INFO *list = nullptr;
        const int n = DRAVSpaceInfoEnum(&filter, &list);
        // No match is a failure just like an error. The list has no owner object here, so it is
        // freed by hand.
        if (n < 1) {
            DRAVSpaceInfoListFree(list);
            QLIBC_LOG(LOG_ERR, "failed to get SSD space [%s] of flashcache, ret=%d",
                      cacheDev.c_str(), n);
            return -1;
        }
        *ppList = list;
        return 0;
    };
    const int ret = steps();
    // A request with only a cache device asks the library for no function, and there is then no
    // status to release.
    if (lib.Opened()) {
        statFree = lib.Get<DRAVFlashCacheStatFreeFn>("DRAVFlashCacheStatFree");
        if (statFree != nullptr) statFree(&stat);
    }
    return ret;
}
