/*
 * Follows links, so a dangling link counts as absent.
 */
#include <sys/stat.h>

#include "core/cxx/fs.h"

namespace qlibc {

bool Exists(const char *szPath) {
    struct stat st;
    return stat(szPath, &st) == 0;
}

}  // namespace qlibc
