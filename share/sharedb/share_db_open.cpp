#include <cstring>

#include "share/sharedb/sharedb_internal.h"

using drav::sharedb::kShareCache;

int DRAVShareDBOpen(DRAV_SHARE_DB **ppDB, const char *szPath) {
    if (ppDB == nullptr || szPath == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // The default cache is rebuilt when it is missing; another file is made
    // and filled from smb.conf.
    if (strcmp(szPath, kShareCache.szDefaultBase) == 0)
        return drav::account::OpenOrRebuild(kShareCache, ppDB);
    return drav::account::OpenWithBuild(kShareCache, ppDB, szPath);
}
