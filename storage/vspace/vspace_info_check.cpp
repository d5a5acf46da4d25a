/*
 * Fills a space's record with the device on top of its layers and the snapshot origin's device,
 * both read from its status entry. The two fields are cleared first, so a space without layers
 * ends with empty names and still succeeds.
 */
#include <cstring>

#include "core/cxx/fixed.h"
#include "storage/vspace/vspace_internal.h"

int DRAVVirtualSpaceInfoCheck(SPACE_INFO *pSpace) {
    using namespace drav::vspace;
    if (pSpace == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    pSpace->szSnapOrgDev[0] = '\0';
    pSpace->szVSpaceDev[0] = '\0';
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(512));
    if (hash == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc list, " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    // The lookup may exchange the hash through &h, so ownership is let go for the call and taken
    // back before any return.
    QLIBSZHASH *h = hash.release();
    const VSPACE_LAYER_KEY key = {nullptr, pSpace->szPath};
    int rc = DRAVVirtualSpaceLayerGet(kStatusFile, &key, &h, nullptr);
    hash.reset(h);
    if (rc != 0) {
        // A space without layers has no entry: nothing to fill.
        if (QLIBCErrGet() == QLIBC_E_NOTFOUND) return 0;
        QLIBC_LOG(LOG_ERR, "Failed to fill virtual space [%s]", pSpace->szPath);
        return -1;
    }
    // The table runs bottom to top and later layers overwrite earlier ones: with HA and FCACHE
    // present, FCACHE's device stays.
    for (const auto &layer : kLayers) {
        const char *dev = QLIBCSzHashGetValue(h, layer.name);
        if (dev == nullptr || dev[0] == '\0') continue;
        qlibc::CopyCut(pSpace->szVSpaceDev, dev);
        if (layer.type == DRAV_VSPACE_LAYER_SNAPSHOT_ORG) qlibc::CopyCut(pSpace->szSnapOrgDev, dev);
    }
    return 0;
}
