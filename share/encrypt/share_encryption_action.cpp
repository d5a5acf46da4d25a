/*
 * Checks an encryption request and hands it to the function for its action. Lock and unlock alone
 * are wrapped in plug-in steps, with one PluginRun carrying the handle, share path and result
 * through init, PRE step, action, POST step and exit. A failed share lookup or plug-in init ends
 * the call before the action; a failed step or exit is only logged, and the action's own result is
 * returned.
 */
#include <cstring>

#include "core/cxx/fixed.h"
#include "share/encrypt/enc_internal.h"

namespace {

using namespace drav::enc;

// The plug-ins of lock and unlock (ShareEncPluginRun's context).
struct PluginRun {
    QLIBPLUGIN handle = {};
    int result = 0;
    int action = 0;
    DRAV_SHARE_ENC_ACTION_ARG *pArg = nullptr;
    char szPath[4096] = {};
};

int PluginStep(int type, PluginRun *pRun) {
    if (pRun->handle.bInit != 1) return -1;
    if (pRun->pArg == nullptr || pRun->pArg->name[0] == '\0' || pRun->szPath[0] == '\0')
        return QLIBC_FAIL(QLIBC_E_PARAM);
    char szAction[32];
    qlibc::CopyCut(szAction, pRun->action == DRAV_SHARE_ENC_LOCK ? "encrypt" : "decrypt");
    // RESULT is still 0 in the PRE step, since run.result is set only after the action has
    // returned.
    if (QLIBPluginSetArg(&pRun->handle, "SHARE_NAME", pRun->pArg->name) != 0 ||
        QLIBPluginSetArg(&pRun->handle, "SHARE_PATH", pRun->szPath) != 0 ||
        QLIBPluginSetArg(&pRun->handle, "ENC_ACTION", szAction) != 0 ||
        QLIBPluginSetArgInt(&pRun->handle, "RESULT", pRun->result) != 0)
        return -1;
    return QLIBPluginAction(type, &pRun->handle);
}

int WithPlugins(int action, DRAV_SHARE_ENC_ACTION_ARG *pArg) {
    PluginRun run;
    run.action = action;
    run.pArg = pArg;
    {
        // The path is copied because share ends with this block, before the action runs, while
        // both plug-in steps need the path. A null path becomes empty, which PluginStep refuses.
        ShareOf share;
        if (!share.Take(pArg)) return -1;
        qlibc::CopyCut(run.szPath, share.Get()->szPath == nullptr ? "" : share.Get()->szPath);
    }
    if (QLIBPluginInit("share", "share_encryption_action", &run.handle) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to do plugin init" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (PluginStep(QLIBPLUGIN_ACTION_PRE, &run) != 0)
        QLIBC_LOG(LOG_ERR, "Fail to execute share plugin (PRE)");

    int r = action == DRAV_SHARE_ENC_LOCK ? Lock(pArg) : Unlock(pArg);
    // The POST step and the plug-in exit can change the recorded error, so the action's own is
    // kept here and put back before returning.
    const qlibc::SavedErr before;

    run.result = r;
    if (PluginStep(QLIBPLUGIN_ACTION_POST, &run) != 0)
        QLIBC_LOG(LOG_ERR, "Fail to execute share plugin (POST)");
    if (QLIBPluginExit(&run.handle) != 0)
        QLIBC_LOG(LOG_ERR, "Fail to do plugin exit" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
    before.Restore();
    return r;
}

}  // namespace

// An empty name passes the check below and is left to the chosen action. The path lookup skips the
// check because it works from pShare->szPath and does not read name.
int DRAVShareEncryptionAction(int action, DRAV_SHARE_ENC_ACTION_ARG *pArg) {
    QLIBCErrSet(0);
    if (!QLIBC_CHECK_ARG(pArg != nullptr, "((void *)0) != pArg") || !ArgTextsEnd(pArg)) return -1;
    // A name builds key-directory, export and volume paths: a hostile one is
    // refused before any of them exists.
    if (action != DRAV_SHARE_ENC_PATH_GET && pArg->name[0] != '\0' && !NameSafe(pArg->name))
        return -1;
    switch (action) {
        case DRAV_SHARE_ENC_LOCK:
        case DRAV_SHARE_ENC_UNLOCK:
            return WithPlugins(action, pArg);
        case DRAV_SHARE_ENC_KEY_WRITE:
            return KeyWrite(pArg);
        case DRAV_SHARE_ENC_KEY_VERIFY:
            return KeyVerify(pArg);
        case DRAV_SHARE_ENC_EXPORT:
            return ExportSend(pArg);
        case DRAV_SHARE_ENC_PATH_GET:
            return DRAVShareEncryptionPathGet(pArg);
        case DRAV_SHARE_ENC_RENAME:
            return RenameFollow(pArg);
        case DRAV_SHARE_ENC_KEY_REMOVE:
            return KeysRemove(pArg, false);
        case DRAV_SHARE_ENC_KEY_REMOVE_DELETE:
            return KeysRemove(pArg, true);
        default:
            QLIBC_LOG(LOG_ERR, "Unknown action: %d", action);
            return QLIBC_FAIL(drav::share::kErrUnknownAction);
    }
}
