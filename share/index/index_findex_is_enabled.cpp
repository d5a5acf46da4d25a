/*
 * Looks a share up by its path and answers 1 for its file-index bit, 0 also when the lookup fails.
 */
#include "drav/share_owners.h"
#include "share/index/index_internal.h"

int DRAVIndexFIndexIsEnabled(const char *szPath) {
    DRAVSHARE *pShare = nullptr;
    const int rc = DRAVShareGetByAttrStr(szPath, DRAV_SHARE_ATTR_PATH, &pShare);
    drav::SharePtr share(pShare);
    return rc == 0 && (share->status & DRAV_SHARE_FILEINDEX) != 0 ? 1 : 0;
}
