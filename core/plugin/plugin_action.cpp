/*
 * Runs an event's collected plug-ins for one phase, "--pre" or "--post". The calling process
 * checks the arguments and forks a single runner child, which rebuilds its own environment and
 * starts the plug-ins one after another, so the caller's environment is never touched. The caller
 * waits for that child and learns only whether it could set up, not how the plug-ins fared.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "core/cxx/child.h"
#include "core/plugin/plugin_internal.h"

namespace {

constexpr const char *kPath =
    "/sbin:/bin:/usr/sbin:/usr/bin:/usr/drav/sbin:/usr/drav/bin:/usr/local/sbin:/usr/local/bin";

// The runner: an environment of PATH and the arguments, then every plug-in in
// turn. It never returns.
[[noreturn]] void RunPlugins(int type, const QLIBPLUGIN *pPlugin) {
    if (clearenv() != 0 || setenv("PATH", kPath, 1) != 0) _exit(1);
    QLIBSZLIST *pKeys = QLIBCSzListAlloc(512);
    if (pKeys == nullptr || QLIBCSzHashEnumKey(pPlugin->pArgs, &pKeys) < 0) _exit(1);
    for (int i = 0; i < pKeys->nItem; i++) {
        const char *szKey = QLIBCSzListGet(pKeys, i);
        const char *szValue = QLIBCSzHashGetValue(pPlugin->pArgs, szKey);
        if (szValue == nullptr || setenv(szKey, szValue, 1) != 0) _exit(1);
    }
    const char *szAction = type == QLIBPLUGIN_ACTION_PRE ? "--pre" : "--post";
    for (int i = 0; pPlugin->pPlugins != nullptr && i < pPlugin->pPlugins->nItem; i++) {
        const char *szPath = QLIBCSzListGet(pPlugin->pPlugins, i);
        // Checked again because the file may have changed since QLIBPluginInit collected it.
        if (!qlibc::plugin::IsTrusted(szPath)) {
            QLIBC_LOG(LOG_ERR, "%s is no longer a plug-in to run " QLIBC_ERR_STATE_FMT, szPath,
                      QLIBC_ERR_STATE_ARGS);
            continue;
        }
        // A plug-in's own exit status is its business; one that runs out of
        // time has been killed and is not worth a line.
        QLIBCErrSet(0);
        // The error code was cleared just before, so a timeout seen here belongs to this plug-in
        // and not to an earlier one.
        if (QLIBCExecTimedWithEnv(qlibc::plugin::kTimeoutSec, szPath, szAction, nullptr) == -1 &&
            QLIBCErrGet() != QLIBC_E_TIMEOUT)
            QLIBC_LOG(LOG_ERR, "Fail to execute service plugin script (%s %d) " QLIBC_ERR_STATE_FMT,
                      szPath, type, QLIBC_ERR_STATE_ARGS);
    }
    // Ends without the caller's exit handlers or a second flush of its buffers; 0 even when
    // plug-ins failed.
    _exit(0);
}

}  // namespace

int QLIBPluginAction(int type, QLIBPLUGIN *pPlugin) {
    // The codes set below reach the log line, but the caller's own code is put back on every
    // return.
    qlibc::plugin::CallerError keepCallerError(true);
    bool ok = QLIBC_CHECK_ARG(pPlugin != nullptr, "((void *)0) != pPlugin") &&
              QLIBC_CHECK_ARG(type == QLIBPLUGIN_ACTION_PRE || type == QLIBPLUGIN_ACTION_POST,
                              "4 == type || 5 == type");
    if (ok && !pPlugin->bInit) return 0;
    if (ok) {
        // If SIGCHLD were ignored, the kernel would discard the child's status and the wait would
        // fail.
        qlibc::proc::SigchldGuard guard;
        pid_t pid = QLIBCProcFork();
        if (pid == 0) RunPlugins(type, pPlugin);
        if (pid < 0) {
            QLIBC_ERR(QLIBC_E_FORK);
            ok = false;
        } else {
            int status = 0;
            // ExitStatus gives -1 for a runner killed by a signal, so that fails too.
            if (qlibc::proc::WaitFor(pid, &status) != pid || qlibc::proc::ExitStatus(status) != 0) {
                QLIBC_ERR(qlibc::plugin::kErrSetUp);
                ok = false;
            }
        }
    }
    if (!ok) {
        QLIBC_LOG(LOG_ERR, "Plugin action Failed " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}
