#include "share/user/user_internal.h"

DRAV_USER_DB *DRAVUserDBOpen(void) {
    using namespace drav::user;
    DRAV_USER_DB *pDB = nullptr;
    int rc = UserDBFilesOpen(&pDB, kDefaultBase);
    if (rc < 0) return nullptr;
    if (rc == 0) {
        (void)DRAVUserDBCheckAndRebuild(&pDB);
        return pDB;
    }
    DRAVUserDBClose(pDB);
    pDB = nullptr;
    (void)DRAVUserDBRebuild();
    rc = UserDBFilesOpen(&pDB, kDefaultBase);
    if (rc < 0) return nullptr;
    if (rc == 1) {
        QLIBC_LOG(LOG_ERR, "user db is still not ready after rebuild");
        DRAVUserDBClose(pDB);
        return nullptr;
    }
    return pDB;
}
