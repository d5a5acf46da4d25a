/*
 * Hands a share change to the plugin as named arguments, the old share's if there is one, then the
 * new share's and the result, and runs the action only once they are all set.
 */
#include "share/shareset/shareset_internal.h"

namespace {

// A share's status word, name and path under the arguments' names.
bool ShareArgsSet(QLIBPLUGIN *pPlugin, const char *szStatus, const char *szName, const char *szPath,
                  const DRAVSHARE *pShare) {
    char word[32];
    return ShareStatusWordGet(pShare->status, word, sizeof(word)) == 0 &&
           QLIBPluginSetArg(pPlugin, szStatus, word) == 0 &&
           QLIBPluginSetArg(pPlugin, szName, pShare->szName) == 0 &&
           QLIBPluginSetArg(pPlugin, szPath, pShare->szPath) == 0;
}

}  // namespace

int ShareSetPluginRun(int action, DRAV_SHARE_SET_PLUGIN_CTX *pCtx) {
    // Returns -1 without setting an error here, while an incomplete new share below sets
    // QLIBC_E_PARAM.
    if (pCtx == nullptr || pCtx->plugin.bInit == 0) return -1;
    const DRAVSHARE *pNew = pCtx->pNew;
    if (pNew == nullptr || pNew->szName == nullptr || pNew->szPath == nullptr ||
        pNew->szName[0] == '\0' || pNew->szPath[0] == '\0')
        return QLIBC_FAIL(QLIBC_E_PARAM);
    QLIBPLUGIN *pPlugin = &pCtx->plugin;
    // Without an old share the ORIGIN_ arguments are not set at all, rather than set empty.
    if (pCtx->pOld != nullptr && !ShareArgsSet(pPlugin, "ORIGIN_SHARE_STATUS", "ORIGIN_SHARE_NAME",
                                               "ORIGIN_SHARE_PATH", pCtx->pOld))
        return -1;
    if (!ShareArgsSet(pPlugin, "SHARE_STATUS", "SHARE_NAME", "SHARE_PATH", pNew) ||
        QLIBPluginSetArgInt(pPlugin, "RESULT", pCtx->result) != 0)
        return -1;
    return QLIBPluginAction(action, pPlugin);
}
