/*
 * Makes sure a regular file exists, creating an empty one if needed.
 */
#include <sys/stat.h>

#include <cstdio>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"

int QLIBCFileTouch(const char *szPath) {
    if (szPath == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // An existing file keeps its content and its times.
    if (QLIBCFileIsRegular(szPath)) return 0;
    // "w" would truncate, hence the check above. A directory gets this far too, and fails to open.
    const qlibc::FilePtr fp(fopen(szPath, "we"));
    if (fp == nullptr) {
        QLIBC_LOG(LOG_ERR, "file exist: %s, errno=%m", szPath);
        return -1;
    }
    return 0;
}
