/*
 * Copies a user's two SMB hashes out of the cached smb line. The line is read under the account
 * lock, and the temporary copies that hold the hashes are wiped before release.
 */
#include <cstdio>
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/text.h"
#include "share/user/user_db_build.h"

int DRAVUserSmbHashGet(const char *szName, char *szLmHash, int cbLmHash, char *szNtHash,
                       int cbNtHash) {
    // Both sizes must be exactly 33, because the copies below are bounded by that number and not
    // by the arguments.
    if (szName == nullptr || szLmHash == nullptr || szNtHash == nullptr || cbLmHash != 33 ||
        cbNtHash != 33)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if ((UserTypeGet(szName) & DRAV_USER_TYPE_ALL) == 0) return -1;
    char szUpper[492];
    if (!drav::user::UpperName(szName, szUpper, sizeof(szUpper))) return -1;
    drav::user::LockedCache cache;
    DRAV_USER_DB *pDB = cache.Get();
    if (pDB == nullptr) return -1;
    void *pData = nullptr;
    int cbData = 0;
    int rc = -1;
    if (QLIBCBdbGet(pDB->pSmb, szUpper, static_cast<int>(strlen(szUpper)) + 1, &pData, &cbData) !=
        0) {
        QLIBC_ERR(drav::share::kErrNoUser);
    } else {
        std::string line(static_cast<char *>(pData), strnlen(static_cast<char *>(pData), cbData));
        const std::vector<std::string_view> fields = qlibc::Split(line, ':');
        // Seven fields mean exactly six colons; the hashes are the third and fourth fields.
        if (fields.size() != 7) {
            QLIBC_ERR(QLIBC_E_BADTEXT);
        } else {
            (void)qlibc::CopyCut(szLmHash, 33, fields[2]);
            (void)qlibc::CopyCut(szNtHash, 33, fields[3]);
            rc = 0;
        }
        // The fields are views into line, so wiping waits until both are copied; explicit_bzero is
        // not optimized away as a plain memset could be.
        explicit_bzero(line.data(), line.size());
    }
    if (!cache.Finish()) rc = -1;
    if (pData != nullptr) explicit_bzero(pData, static_cast<size_t>(cbData));
    QLIBCBdbFree(pData);
    return rc;
}
