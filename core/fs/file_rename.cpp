/*
 * Renames a path, replacing an existing target file; null gives EINVAL.
 */
#include <cerrno>
#include <cstdio>

#include "core/cxx/log.h"

int QLIBCFileRename(const char *szOld, const char *szNew) {
    if (szOld == nullptr || szNew == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return rename(szOld, szNew);
}
