/*
 * Gives the path of a share's "DRAV@file_index_queue" stream; StreamPathGet builds it and returns
 * its length, or -1.
 */
#include "share/sharedb/sharedb_internal.h"

int DRAVShareFIndexQueuePathGet(const char *szName, char *szOut, int cbOut) {
    if (!QLIBC_CHECK_ARG(nullptr != szName, "((void *)0) != szName") ||
        !QLIBC_CHECK_ARG(nullptr != szOut, "((void *)0) != szOutQuenePath") ||
        !QLIBC_CHECK_ARG(cbOut > 0, "cbOutLen > 0"))
        return -1;
    return drav::sharedb::StreamPathGet(szName, "DRAV@file_index_queue", szOut, cbOut);
}
