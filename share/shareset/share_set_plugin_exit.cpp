/*
 * Releases a plugin context; the old share is freed and cleared first, so this holds even when the
 * plugin exit fails.
 */
#include "share/shareset/shareset_internal.h"

int ShareSetPluginExit(DRAV_SHARE_SET_PLUGIN_CTX *pCtx) {
    if (pCtx == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    DRAVShareFree(pCtx->pOld);
    pCtx->pOld = nullptr;
    if (QLIBPluginExit(&pCtx->plugin) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to do plugin exit" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}
