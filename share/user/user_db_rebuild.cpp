#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "share/user/user_internal.h"

int DRAVUserDBRebuild(void) {
    using namespace drav::user;
    std::string temp = std::string(kTempBase) + "." + std::to_string(getpid());
    // Whatever lies at the temporary names (a planted file or link) goes
    // first: the cache is built only in files this process made.
    for (const CacheFile &f : kFiles) (void)unlink((temp + f.szSuffix).c_str());
    DRAV_USER_DB *pTemp = nullptr;
    if (DRAVUserDBOpenFile(&pTemp, temp.c_str()) < 0) return QLIBC_FAIL(QLIBC_E_OPEN);
    int rc = 0;
    {
        RootEuid root;
        for (const CacheFile &f : kFiles) {
            std::string from = temp + f.szSuffix, to = std::string(kDefaultBase) + f.szSuffix;
            int r = rename(from.c_str(), to.c_str());
            if (r == 0) continue;
            int e = errno;
            QLIBC_LOG(LOG_ERR, "rename(%s, %s) = (%d)/%m", from.c_str(), to.c_str(), r);
            rc = QLIBC_FAIL(e == EACCES ? QLIBC_E_ACCESS : QLIBC_E_RENAME);
            break;
        }
    }
    DRAVUserDBClose(pTemp);
    return rc;
}
