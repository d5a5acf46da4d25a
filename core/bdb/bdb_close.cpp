#include "core/bdb/bdb_internal.h"

#include <cerrno>
#include <cstdlib>

int QLIBCBdbClose(QLIBBDB *pDb) {
    if (!QLIBC_CHECK_ARG(pDb != nullptr, "((void *)0) != pDb")) return -1;
    int result = 0;
    if (pDb->db != nullptr) {
        errno = 0;
        // The close writes the cached pages: its failure means records were lost,
        // so it is reported, not only logged. The engine may leave errno at 0.
        int r = pDb->db->close(pDb->db) == RET_SUCCESS ? RET_SUCCESS : RET_ERROR;
        result = qlibc::bdb::EngineResult(r, errno, "close", QLIBC_E_WRITE, QLIBC_E_WRITE);
    }
    free(pDb);
    return result;
}
