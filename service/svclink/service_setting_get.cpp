#include <strings.h>

#include <cstdio>

#include "core/cxx/info.h"
#include "core/cxx/fixed.h"
#include "drav_share.h"
#include "drav_storage.h"
#include "service/svclink/svclink_internal.h"

namespace {

// One row per id; 0 is the empty first row. The "support_usb_volume" models
// change the masks of every row on each read.
DRAV_SERVICE_INFO gServices[12] = {
    {},
    {1, 0, "web", "/var/services/web", "runweb", "", "", "", 0, 1, 1, 1, 0, 0},
    {2, 0, "photo", "/var/services/photo", "runphoto", "", "", "", 0, 1, 1, 1, 0, 0},
    {3, 0, "NetBackup", "/var/services/NetBackup", "runnetbkp", "", "", "", 0, 1, 1, 1, 0, 0},
    {4, 0, "download", "/var/services/download", "download_enabled", "", "", "", 0, 0, 1, 13, 0, 0},
    {5, 0, "video", "/var/services/video", "runmediaservice", "", "", "", 0, 1, 1, 1, 0, 0},
    {6, 0, "music", "/var/services/music", "runmediaservice", "", "", "", 0, 1, 1, 1, 0, 0},
    {7, 0, "mysql", "/var/services/mysql", "runmysql", "", "", "", 0, 2, 1, 1, 0, 0},
    {8, 0, "spool", "/var/services/printer", "", "", "", "", 1, 0, 0, 1, 0, 0},
    {9, 0, "vigilox", "/var/services/vigilox", "runvigilox", "", "", "", 0, 1, 1, 1, 0, 0},
    {10, 0, "homes", "/var/services/homes", "userHomeEnable", "", "", "", 1, 1, 0, 1, 0, 0},
    {11, 0, "pgsql", "/var/services/pgsql", "runpgsql", "", "", "", 1, 2, 1, 1, 0, 0},
};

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
    if (id < 1 || id > 11 || pServ == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (QLIBCINFODefaultIsYes("support_usb_volume") == 1)
        for (DRAV_SERVICE_INFO &row : gServices) {
            row.volumeKindMask = DRAV_VOLUME_USB;
            row.excludedFileSystems = kUsbOnlyExcluded;
        }
    *pServ = gServices[id];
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
