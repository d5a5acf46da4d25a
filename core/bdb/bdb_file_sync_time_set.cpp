#include "bdb_internal.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

int QLIBCBdbFileSyncTimeSet(QLIBBDB *pDb, const char *szFileName) {
    if (!QLIBC_CHECK_ARG(pDb != nullptr, "((void *)0) != pDb") ||
        !QLIBC_CHECK_ARG(szFileName != nullptr, "NULL != szFileName"))
        return -1;
    // The key with its NUL stays within 256 bytes.
    char key[256];
    if (strlen(szFileName) > 239) {
        QLIBC_ERR(QLIBC_E_BUFFER);
        return -1;
    }
    struct stat st;
    if (stat(szFileName, &st) != 0) {
        QLIBC_ERR(QLIBC_E_FSTAT);
        return -1;
    }
    int len = snprintf(key, sizeof(key), "#DRAV@SYNC@TIME@%s", szFileName);
    return qlibc::bdb::IntRecordSet(pDb, key, len + 1, static_cast<int>(st.st_mtime));
}
