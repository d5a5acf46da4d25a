// The engine's header first, for the descriptor of an open cache file.
#include <db_185.h>

#include "share/account/account_cache.h"

namespace drav::account {

QLIBBDB *OpenCacheFile(const std::string &path, bool dup, bool secret, int flags) {
    qlibc::RootEuid root(secret);
    QLIBBDB *db = QLIBCBdbOpen(path.c_str(), flags, dup ? 1 : 0);
    if (db == nullptr && QLIBCErrGet() == QLIBC_E_ACCESS && !(flags & O_CREAT))
        db = QLIBCBdbOpen(path.c_str(), O_RDONLY, dup ? 1 : 0);
    // Hashes and shadow lines: root only, whatever the record database makes.
    if (db != nullptr && secret && geteuid() == 0) (void)fchmod(db->db->fd(db->db), 0600);
    return db;
}

int StoredName(QLIBBDB *pNames, const char *szUpperName, int cbName, char *szOut, int cbOut,
               int notFound, std::source_location where) {
    void *pData = nullptr;
    int cbData = 0;
    if (QLIBCBdbGet(pNames, szUpperName, cbName + 1, &pData, &cbData) != 0) {
        QLIBCBdbFree(pData);
        qlibc::ErrAt(notFound, where);
        return 0;
    }
    int rc = 1;
    if (szOut != nullptr) {
        const char *value = static_cast<const char *>(pData);
        const void *colon = memchr(value, ':', static_cast<size_t>(cbData));
        size_t n =
            colon != nullptr ? static_cast<size_t>(static_cast<const char *>(colon) - value) : 0;
        if (colon == nullptr) {
            szOut[0] = '\0';
            qlibc::ErrAt(QLIBC_E_BADTEXT, where);
            rc = 0;
        } else if (n + 1 > static_cast<size_t>(cbOut)) {
            rc = 0;
        } else {
            memcpy(szOut, value, n);
            szOut[n] = '\0';
        }
    }
    QLIBCBdbFree(pData);
    return rc;
}

}  // namespace drav::account
