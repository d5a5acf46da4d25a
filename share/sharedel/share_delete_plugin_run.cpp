/*
 * Passes one share deletion to the plug-ins as named arguments, then runs the requested action.
 * The context's plug-in must be initialised first. Both the PRE and the POST run come through
 * here, and each sets the arguments again, so POST carries the item codes and result as they stand
 * after the deletion.
 */
#include <cstdio>

#include "share/sharedel/sharedel_internal.h"

namespace {

// Argument names are formatted into 32 bytes, as the plug-ins expect them.
struct ArgName {
    char text[32];
    ArgName(const char *szFormat, int n) { (void)snprintf(text, sizeof(text), szFormat, n); }
};

}  // namespace

int ShareDeletePluginRun(int type, DRAV_SHARE_DELETE_PLUGIN_CTX *pCtx) {
    if (pCtx == nullptr || pCtx->plugin.bInit == 0) return -1;
    if (pCtx->ppShares == nullptr || pCtx->pCoreErrors == nullptr || pCtx->nShares <= 0)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    QLIBPLUGIN *pPlugin = &pCtx->plugin;
    if (QLIBPluginSetArgInt(pPlugin, "NITEMS", pCtx->nShares) != 0 ||
        QLIBPluginSetArgInt(pPlugin, "CLEAN_DATA", pCtx->cleanData) != 0)
        return -1;
    for (int i = 0; i < pCtx->nShares; ++i) {
        const DRAVSHARE *pShare = pCtx->ppShares[i];
        // A null entry's number is skipped, not reused: for three names with the second empty,
        // SHARE_NAME_1 and SHARE_NAME_3 are set while NITEMS stays 3.
        if (pShare == nullptr) continue;
        char status[32] = {};
        char code[16];
        (void)ShareStatusWordGet(pShare->status, status, sizeof(status));
        (void)snprintf(code, sizeof(code), "0x%04X", pCtx->pCoreErrors[i]);
        if (QLIBPluginSetArg(pPlugin, ArgName("SHARE_NAME_%d", i + 1).text, pShare->szName) != 0 ||
            QLIBPluginSetArg(pPlugin, ArgName("SHARE_PATH_%d", i + 1).text, pShare->szPath) != 0 ||
            QLIBPluginSetArg(pPlugin, ArgName("SHARE_STATUS_%d", i + 1).text, status) != 0 ||
            QLIBPluginSetArg(pPlugin, ArgName("SHARE_OP_RESULT_%d", i + 1).text, code) != 0)
            return -1;
    }
    if (QLIBPluginSetArgInt(pPlugin, "RESULT", pCtx->result) != 0) return -1;
    return QLIBPluginAction(type, pPlugin);
}
