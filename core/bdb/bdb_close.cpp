#include "bdb_internal.h"

#include <cerrno>
#include <cstdlib>

int QLIBCBdbClose(QLIBBDB *pDb) {
    if (!QLIBC_CHECK_ARG(pDb != nullptr, "((void *)0) != pDb")) return -1;
    int result = 0;
    if (pDb->db != nullptr) {
        errno = 0;
        // The close writes the cached pages: its failure means records were lost,
        // so it is reported, not only logged. The engine may leave errno at 0.
        if (pDb->db->close(pDb->db) != 0) {
            int err = errno;
            QLIBC_LOG(LOG_ERR, "errno=%d/%m, db->close failed.", err);
            QLIBC_ERR(qlibc::bdb::EngineCode(err, QLIBC_E_WRITE));
            result = -1;
        }
    }
    free(pDb);
    return result;
}
