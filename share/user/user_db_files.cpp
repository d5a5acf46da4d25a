// The engine's header first, for the descriptor of an open cache file.
#include <db_185.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "share/user/user_internal.h"

namespace drav::user {

const CacheFile kFiles[6] = {
    {".name.3810", &DRAV_USER_DB::pName, false, false},
    {".misc.3810", &DRAV_USER_DB::pMisc, false, false},
    {".shadow.3810", &DRAV_USER_DB::pShadow, false, true},
    {".smb.3810", &DRAV_USER_DB::pSmb, false, true},
    {".uid.3810", &DRAV_USER_DB::pUid, true, false},
    {".appprivilege.3810", &DRAV_USER_DB::pAppPrivilege, false, false},
};

QLIBBDB *OpenCacheFile(const std::string &path, const CacheFile &file, int flags) {
    std::optional<RootEuid> root;
    if (file.secret) root.emplace();
    QLIBBDB *db = QLIBCBdbOpen(path.c_str(), flags, file.dup ? 1 : 0);
    if (db == nullptr && QLIBCErrGet() == QLIBC_E_ACCESS && !(flags & O_CREAT))
        db = QLIBCBdbOpen(path.c_str(), O_RDONLY, file.dup ? 1 : 0);
    if (db != nullptr && file.secret && geteuid() == 0) {
        // Hashes and shadow lines: root only, whatever the record database makes.
        (void)fchmod(db->db->fd(db->db), 0600);
    }
    return db;
}

AccountLock::AccountLock() : held_(QLIBCFileLock(0x15, 5) == 0) {
    if (!held_) QLIBC_ERR(QLIBC_E_LOCK);
}

AccountLock::~AccountLock() {
    (void)Release();
}

bool AccountLock::Release() {
    if (!held_) return true;
    held_ = false;
    if (QLIBCFileUnlock(0x10) == 0) return true;
    return QLIBC_FAIL_AS(QLIBC_E_UNLOCK, false);
}

RootEuid::RootEuid() : saved_(geteuid()) {
    if (saved_ != 0 && seteuid(0) != 0) QLIBC_LOG(LOG_ERR, "Fail to seteuid(0).");
}

RootEuid::~RootEuid() {
    if (saved_ != 0 && seteuid(saved_) != 0)
        QLIBC_LOG(LOG_ERR, "Fail to seteuid(%u).", static_cast<unsigned>(saved_));
}

bool UpperName(const char *szName, char *szOut, int cbOut) {
    if (QLIBCUnicodeUTF8StrUpper(szName, szOut, cbOut) >= 0) return true;
    QLIBC_LOG(LOG_ERR, "QLIBCUnicodeUTF8StrUpper failed, str=%s", szName);
    return false;
}

int UserDBFilesOpen(DRAV_USER_DB **ppDB, const char *szBase) {
    if (ppDB == nullptr || szBase == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    auto *pNew = static_cast<DRAV_USER_DB *>(calloc(1, sizeof(DRAV_USER_DB)));
    if (pNew == nullptr) {
        QLIBC_LOG(LOG_ERR, "errno=%d/%m, malloc failed", errno);
        return QLIBC_FAIL(QLIBC_E_NOMEM);
    }
    bool isDefault = strcmp(szBase, kDefaultBase) == 0;
    bool missing = false;
    for (const CacheFile &f : kFiles) {
        std::string path = std::string(szBase) + f.szSuffix;
        QLIBBDB *db = OpenCacheFile(path, f, O_RDWR);
        if (db == nullptr && !isDefault) {
            db = OpenCacheFile(path, f, O_RDWR | O_CREAT | O_EXCL);
            if (db == nullptr) {
                QLIBC_LOG(LOG_ERR, "QLIBCBdbOpen [%s] failed. draverr=0x%04X", path.c_str(),
                          QLIBCErrGet());
                DRAVUserDBClose(pNew);
                DRAVUserDBClose(*ppDB);
                *ppDB = nullptr;
                return -1;
            }
            (void)QLIBCBdbDeprecatedSet(db, 0);
            missing = true;  // made new
        }
        pNew->*(f.handle) = db;
        if (db == nullptr) missing = true;
    }
    DRAVUserDBClose(*ppDB);
    *ppDB = pNew;
    return missing ? 1 : 0;
}

}  // namespace drav::user
