/*
 * Removes a file or an empty directory; null gives EINVAL.
 */
#include <cerrno>
#include <cstdio>

#include "core/cxx/log.h"

int QLIBCFileRemove(const char *szPath) {
    if (szPath == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return remove(szPath);
}
