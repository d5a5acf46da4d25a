#include <sys/stat.h>

#include <cstring>

#include "core/cxx/log.h"

int QLIBCFileCheckDir(const char *szPath) {
    // Only absolute paths below the root are asked about; "/" itself is refused.
    if (szPath == nullptr || strlen(szPath) < 2 || szPath[0] != '/') {
        QLIBC_ERR(QLIBC_E_PARAM);
        QLIBC_LOG(LOG_ERR, "Parameters error. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return 0;
    }
    struct stat st;
    return (stat(szPath, &st) == 0 && S_ISDIR(st.st_mode)) ? 1 : 0;
}
