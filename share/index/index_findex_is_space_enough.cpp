/*
 * Finds the volume behind a share's file index database and answers 1 or 0 for its free space. A
 * failed path lookup gives -1, which a plain truth test would misread as enough.
 */
#include <sys/statfs.h>

#include "share/index/index_internal.h"

namespace {

// More than this many bytes free for unprivileged users.
constexpr unsigned long long kNeeded = 0x9FFFFF;

}  // namespace

int DRAVIndexFIndexIsSpaceEnough(const char *szSharePath) {
    if (szSharePath == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    char szDb[4096] = {};
    if (DRAVEAPathGet(DRAV_EA_PATH_DIR, szSharePath, "DRAV@.fileindexdb", szDb, sizeof(szDb)) != 0)
        return -1;
    char szVol[4096] = {};
    if (DRAVShareVolPathGet(szDb, szVol, sizeof(szVol)) < 0) return QLIBC_FAIL(DRAV_E_INDEX_NOVOL);
    struct statfs st = {};
    if (statfs(szVol, &st) != 0) {
        QLIBC_LOG(LOG_ERR, "statfs(%s) fail %m", szVol);
        return QLIBC_FAIL(QLIBC_E_READ);
    }
    // The cast widens the product before it is formed. With 4096-byte blocks, 2560 free ones give
    // 10485760 and pass, 2559 do not.
    return static_cast<unsigned long long>(st.f_bavail) * st.f_bsize > kNeeded ? 1 : 0;
}
