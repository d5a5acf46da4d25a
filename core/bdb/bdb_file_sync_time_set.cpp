/*
 * Records a file's modification time in the database, under an internal key built from the file's
 * name as given.
 */
#include "core/bdb/bdb_internal.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

int QLIBCBdbFileSyncTimeSet(QLIBBDB *pDb, const char *szFileName) {
    if (!QLIBC_CHECK_ARG(pDb != nullptr, "((void *)0) != pDb") ||
        !QLIBC_CHECK_ARG(szFileName != nullptr, "NULL != szFileName"))
        return -1;
    // The key with its NUL stays within 256 bytes.
    char key[256];
    // The prefix takes 16 characters, so 16 + 239 + 1 for the NUL fills the 256 bytes exactly.
    if (strlen(szFileName) > 239) return QLIBC_FAIL(QLIBC_E_BUFFER);
    struct stat st;
    if (stat(szFileName, &st) != 0) return QLIBC_FAIL(QLIBC_E_FSTAT);
    int len = snprintf(key, sizeof(key), "#DRAV@SYNC@TIME@%s", szFileName);
    return qlibc::bdb::IntRecordSet(pDb, key, len + 1, static_cast<int>(st.st_mtime));
}
