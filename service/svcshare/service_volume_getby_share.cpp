/*
 * Finds a share's volume as the parent of its path, so /volume1/photo gives /volume1. A failed
 * lookup answers 0, the same as no share; -1 is left for bad arguments and a buffer too small.
 */
#include <cstring>
#include <string>

#include "core/cxx/paths.h"
#include "drav/share_owners.h"
#include "service/svcshare/svcshare_internal.h"

int DRAVServiceVolumeGetByShare(const char *szShareName, char *szVolPath, int cb) {
    if (szShareName == nullptr || szShareName[0] == '\0' || szVolPath == nullptr || cb < 1) {
        QLIBC_LOG(LOG_DEBUG, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    DRAVSHARE *pShare = nullptr;
    const int got = DRAVShareGet(szShareName, &pShare);
    drav::SharePtr share(pShare);
    if (got != 0 || !share) return 0;
    const std::string volume(qlibc::CutLast(share->szPath).parent);
    return drav::svcshare::Answer(volume, szVolPath, cb) ? 1 : -1;
}
