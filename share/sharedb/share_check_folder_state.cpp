/*
 * Tells whether an absolute path leads to a directory; "/" alone is too short and refused.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "share/sharedb/sharedb_internal.h"

int DRAVShareCheckFolderState(const char *szPath) {
    if (szPath == nullptr || strlen(szPath) < 2 || szPath[0] != '/')
        return QLIBC_FAIL(QLIBC_E_PARAM);
    struct stat st;
    // stat follows links, so a link to a directory gives 1.
    if (stat(szPath, &st) != 0) return errno == ENOENT ? 0 : -1;
    return S_ISDIR(st.st_mode) ? 1 : 0;
}
