#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "share/user/user_internal.h"

namespace {

using drav::user::kFiles;

// The handles in the order their deprecated marks are read.
constexpr QLIBBDB *DRAV_USER_DB::*kMarkOrder[6] = {
    &DRAV_USER_DB::pName,         &DRAV_USER_DB::pMisc, &DRAV_USER_DB::pShadow,
    &DRAV_USER_DB::pAppPrivilege, &DRAV_USER_DB::pUid,  &DRAV_USER_DB::pSmb};

struct Source {
    const char *szPath;
    QLIBBDB *DRAV_USER_DB::*handle;
};
constexpr Source kSources[] = {{drav::user::kPasswd, &DRAV_USER_DB::pName},
                               {drav::user::kUserConf, &DRAV_USER_DB::pMisc},
                               {drav::user::kShadow, &DRAV_USER_DB::pShadow},
                               {drav::user::kAppPriv, &DRAV_USER_DB::pAppPrivilege}};

enum class Decision { kNone, kRebuild, kReopen, kFail };

Decision Check(DRAV_USER_DB *pDB) {
    for (int i = 0; i < 6; ++i) {
        std::string path = std::string(drav::user::kDefaultBase) + kFiles[i].szSuffix;
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            QLIBC_LOG(LOG_ERR, "stat(%s) failed, so rebuild db. (errno=%s)", path.c_str(),
                      strerror(errno));
            return Decision::kRebuild;
        }
        if (st.st_size <= 8191) {
            QLIBC_LOG(LOG_ERR, "st_size(%s)=%lld, so rebuild db.", path.c_str(),
                      static_cast<long long>(st.st_size));
            return Decision::kRebuild;
        }
        int mark = QLIBCBdbDeprecatedGet(pDB->*kMarkOrder[i]);
        if (mark < 0) return Decision::kFail;
        if (mark == 1) return Decision::kReopen;
    }
    for (const Source &s : kSources) {
        struct stat st;
        if (stat(s.szPath, &st) != 0) {
            int e = errno;
            QLIBC_ERR(e == EACCES   ? QLIBC_E_ACCESS
                      : e == ENOMEM ? QLIBC_E_NOMEM
                      : e == ENOENT ? 0x0600
                                    : QLIBC_E_FSTAT);
            return Decision::kFail;
        }
        int r = QLIBCBdbIsNeedToRebuild(pDB->*(s.handle), static_cast<int>(st.st_mtime));
        if (r < 0) return Decision::kFail;
        if (r == 1) return Decision::kRebuild;
    }
    return Decision::kNone;
}

}  // namespace

int DRAVUserDBCheckAndRebuild(DRAV_USER_DB **ppDB) {
    if (ppDB == nullptr || *ppDB == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    Decision d = Check(*ppDB);
    if (d == Decision::kFail) return -1;
    if (d == Decision::kNone) return 0;
    if (d == Decision::kRebuild) {
        if (DRAVUserDBRebuild() != 0) {
            QLIBC_LOG(LOG_ERR, "DRAVUserDBRebuild failed, draverr=0x%04X", QLIBCErrGet());
            return -1;
        }
        // The files this handle holds are the replaced ones: every process
        // that still has them open learns so.
        for (const drav::user::CacheFile &f : kFiles)
            if (QLIBCBdbDeprecatedSet((*ppDB)->*(f.handle), 1) != 0) return -1;
    }
    if (DRAVUserDBOpenFile(ppDB, drav::user::kDefaultBase) < 0) {
        QLIBC_LOG(LOG_ERR, "DRAVUserDBOpenFile() Error, QLIBError=(0x%04X)", QLIBCErrGet());
        return -1;
    }
    return 1;
}
