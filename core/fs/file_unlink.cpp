/*
 * Removes a name that is not a directory; null gives EINVAL.
 */
#include <unistd.h>

#include <cerrno>

#include "core/cxx/log.h"

int QLIBCFileUnlink(const char *szPath) {
    if (szPath == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return unlink(szPath);
}
