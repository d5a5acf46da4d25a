/*
 * Follows links; null and failed lookups give 0.
 */
#include <sys/stat.h>

#include "core/cxx/log.h"

int QLIBCFileIsRegular(const char *szPath) {
    struct stat st;
    return (szPath != nullptr && stat(szPath, &st) == 0 && S_ISREG(st.st_mode)) ? 1 : 0;
}
