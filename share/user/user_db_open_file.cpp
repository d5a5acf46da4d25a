#include <fcntl.h>

#include "share/user/user_internal.h"

int DRAVUserDBOpenFile(DRAV_USER_DB **ppDB, const char *szBase) {
    using namespace drav::user;
    DRAV_USER_DB *pNew = nullptr;
    int rc = UserDBFilesOpen(&pNew, szBase);
    if (rc < 0) return -1;
    if (rc == 1) {
        bool ok = DRAVUserDBBuild(pNew) == 0;
        // Closed and opened again, so that everything written is on disk.
        for (const CacheFile &f : kFiles) {
            if (!ok) break;
            QLIBBDB *&db = pNew->*(f.handle);
            if (db == nullptr) continue;
            (void)QLIBCBdbClose(db);
            std::string path = std::string(szBase) + f.szSuffix;
            db = OpenCacheFile(path, f, O_RDWR);
            if (db == nullptr) {
                QLIBC_LOG(LOG_ERR, "QLIBCBdbOpen [%s] failed. draverr=0x%04X", path.c_str(),
                          QLIBCErrGet());
                ok = false;
            }
        }
        if (!ok) {
            DRAVUserDBClose(pNew);
            return -1;
        }
    }
    DRAVUserDBClose(*ppDB);
    *ppDB = pNew;
    return rc;
}
