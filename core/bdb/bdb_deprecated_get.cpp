#include "core/bdb/bdb_internal.h"

#include <sys/stat.h>

int QLIBCBdbDeprecatedGet(QLIBBDB *pDb) {
    using namespace qlibc::bdb;
    if (!QLIBC_CHECK_ARG(pDb != nullptr && pDb->db != nullptr, "((void *)0) != pDb")) return -1;
    // The builder writes the mark after its rename, through its own handle; this
    // handle keeps the pages it read in its own cache and may never see it. A file
    // that no longer has a name has been replaced (or removed) all the same.
    struct stat st;
    int fd = pDb->db->fd(pDb->db);
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_nlink == 0) return 1;
    int value = 0;
    if (IntRecordGet(pDb, kDeprecatedKey, kDeprecatedKeyLen, &value) != 0) return -1;
    return value;
}
