/*
 * Finds the volume that already holds a service's data. A service of share type 1 is looked up
 * through its share, while types 0 and 2 are looked for as a folder on each suitable volume in
 * turn. Both ways answer 1 with the volume written, 0 for none and -1 for an error, which is
 * logged here with the service's name.
 */
#include <sys/stat.h>

#include <string>

#include "service/svcshare/svcshare_internal.h"

namespace {

using namespace drav::svcshare;

// The first suitable volume that holds the service's folder: 1, 0 none, -1.
int ScanVolumes(DRAVVOLINFOLIST *pList, const DRAV_SERVICE_INFO &serv, char *szVolPath, int cb) {
    // An empty sharePath must stop here: the folder tested would be the volume's own root, and the
    // first suitable volume would match.
    if (serv.sharePath[0] == '\0' || szVolPath == nullptr || cb < 1)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    const Masks masks = MasksOf(serv);
    std::string found;
    (void)AnyVolume(pList, masks, [&](const DRAVVOLINFOLIST &vol) {
        // False moves on to the next volume, true ends the visit.
        if (!Suitable(vol, masks)) return false;
        const std::string folder = std::string(vol.path) + "/" + serv.sharePath;
        struct stat st;
        // The longest path tried is 4094 characters. stat follows links, so a link to a directory
        // counts as the folder.
        if (folder.size() >= kPathRoom - 1 || stat(folder.c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode))
            return false;
        found = vol.path;
        return true;
    });
    if (found.empty()) return 0;
    return Answer(found, szVolPath, cb) ? 1 : -1;
}

}  // namespace

int DRAVServiceDataSearch(DRAVVOLINFOLIST *pList, DRAV_SERVICE_INFO *pServ, char *szVolPath,
                          int cb) {
    if (pServ == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    int rc;
    switch (pServ->shareType) {
        case 1:
            rc = DRAVServiceVolumeGetByShare(pServ->sharePath, szVolPath, cb);
            if (rc < 0)
                QLIBC_LOG_OP(LOG_ERR, __FILE_NAME__,
                             "[%X] Failed to Get Volume by Share path for service: share name = %s",
                             QLIBCErrGet(), pServ->name);
            return rc;
        case 0:
        case 2:
            rc = ScanVolumes(pList, *pServ, szVolPath, cb);
            if (rc < 0)
                QLIBC_LOG_OP(LOG_ERR, __FILE_NAME__,
                             "[%X] Failed to Get Volume by Scan all volumes for service: share "
                             "name = %s",
                             QLIBCErrGet(), pServ->name);
            return rc;
        default:
            // Set before the log line, which prints the code back.
            QLIBC_ERR(QLIBC_E_PARAM);
            QLIBC_LOG_OP(LOG_ERR, __FILE_NAME__,
                         "[%X] Bad Share type %d for service: share name = %s", QLIBCErrGet(),
                         pServ->shareType, pServ->name);
            return -1;
    }
}
