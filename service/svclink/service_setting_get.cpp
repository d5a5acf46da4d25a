#include <strings.h>

#include <cstdio>

#include "core/cxx/info.h"
#include "core/cxx/fixed.h"
#include "drav/services.h"
#include "drav_share.h"
#include "drav_storage.h"
#include "service/svclink/svclink_internal.h"

namespace {

// Only ext4 (bit 3) is left: all nine file-system bits but that one.
constexpr int kUsbOnlyExcluded = 0x1F7;

void SharePathSet(DRAV_SERVICE_INFO *pServ) {
    if (pServ->shareType == 1) {
        DRAVSHARE *pShare = nullptr;
        const bool found = DRAVShareGet(pServ->name, &pShare) == 0;
        (void)qlibc::CopyCut(pServ->sharePath, found ? pShare->szName : pServ->name);
        DRAVShareFree(pShare);
        return;
    }
    (void)snprintf(pServ->sharePath, sizeof(pServ->sharePath),
                   pServ->shareType == 2 ? "@database/%s" : "@%s", pServ->name);
}

}  // namespace

int DRAVServiceSettingGet(SERV_SHARE_ID id, DRAV_SERVICE_INFO *pServ) {
    const drav::services::BuiltinService *row = drav::services::ById(id);
    if (row == nullptr || pServ == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    *pServ = {};
    pServ->id = row->id;
    (void)qlibc::CopyCut(pServ->name, row->name);
    (void)qlibc::CopyCut(pServ->linkPath, row->linkPath);
    (void)qlibc::CopyCut(pServ->enableKey, row->enableKey);
    pServ->supported = row->alwaysSupported ? 1 : 0;
    pServ->shareType = row->shareType;
    pServ->flag = row->flag;
    pServ->volumeKindMask = row->volumeKindMask;
    // The "support_usb_volume" models keep every service on USB volumes.
    if (QLIBCINFODefaultIsYes("support_usb_volume") == 1) {
        pServ->volumeKindMask = DRAV_VOLUME_USB;
        pServ->excludedFileSystems = kUsbOnlyExcluded;
    }
    SharePathSet(pServ);
    if (DRAVServiceIsSupported(id) > 0) pServ->supported = 1;
    int linked =
        DRAVServiceVolumeGetByLink(pServ->linkPath, pServ->linkTarget, sizeof(pServ->linkTarget),
                                   pServ->volumePath, sizeof(pServ->volumePath));
    if (linked < 0) return -1;
    pServ->linked = linked == 1 ? 1 : 0;
    if (pServ->volumePath[0] != '\0') {
        QLIBCErrSet(0);
        DRAV_VOLUME_ID vol = {};
        if (DRAVVolumeTypeGet(pServ->volumePath, &vol) != 1)
            QLIBC_LOG(LOG_ERR, "Failed to check volume type: path=[%s], draverr=0x%04X",
                      pServ->volumePath, QLIBCErrGet());
        else if (vol.kind == DRAV_VOLUME_USB || vol.kind == DRAV_VOLUME_ESATA)
            pServ->external = 1;
    }
    return linked;
}

namespace drav::svclink {

int SettingFor(SERV_SHARE_ID id, DRAV_SERVICE_INFO *pServ, std::source_location where) {
    if (DRAVServiceSettingGet(id, pServ) >= 0) return 0;
    // The row is all that a change of the link needs: a link that cannot be read
    // (too long a target, a link directory that is a file) is still replaced or
    // removed.
    if (pServ->linkPath[0] != '\0') return 0;
    qlibc::Log(LOG_ERR, "%s(%d)[%X] Failed to get service info : id = %d", qlibc::FileName(where),
               qlibc::Line(where), QLIBCErrGet(), id);
    return -1;
}

int InfoKeyIsYes(const char *szKey) {
    return qlibc::info::LiveIsYes(szKey) ? 1 : 0;
}

}  // namespace drav::svclink
