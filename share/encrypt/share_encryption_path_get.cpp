#include <cstdio>
#include <cstring>

#include "share/encrypt/enc_internal.h"

int DRAVShareEncryptionPathGet(DRAV_SHARE_ENC_ACTION_ARG *pArg) {
    if (!QLIBC_CHECK_ARG(pArg != nullptr, "((void *)0) != pArg")) return -1;
    if (pArg->lowerPath[0] != '\0') return 0;
    if (!QLIBC_CHECK_ARG(pArg->pShare != nullptr && pArg->pShare->szPath != nullptr,
                         "((void *)0) != pArg->pShare"))
        return -1;
    const char *szPath = pArg->pShare->szPath;
    const char *slash = strrchr(szPath, '/');
    if (slash == nullptr || slash[1] == '\0') {
        QLIBC_LOG(LOG_ERR, "[%s] path error", szPath);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // "/volume1/data" keeps its encrypted data in "/volume1/@data@".
    int n = snprintf(pArg->lowerPath, sizeof(pArg->lowerPath), "%.*s/@%s@",
                     static_cast<int>(slash - szPath), szPath, slash + 1);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(pArg->lowerPath)) {
        pArg->lowerPath[0] = '\0';
        QLIBC_LOG(LOG_ERR, "[%s] path error", szPath);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    return 0;
}
