/*
 * Finds the plug-ins that can serve an event and fills the caller's structure with their paths.
 * The module name selects the interface version to match, then the event's directory under each of
 * two roots is listed, and a file is kept if it passes the trust check and answers with a
 * compatible version. Finding none is still success, while a failed listing or allocation releases
 * everything and leaves the structure zeroed.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/plugin/plugin_internal.h"

namespace {

// A plug-in must answer the same major number and a minor number no higher than this one.
struct Module {
    const char *szName;
    int major;
    int minor;
};

// The plug-in interface version of every module that performs events.
constexpr Module kModules[] = {
    {"share", 2, 0}, {"user", 1, 0},           {"service", 1, 0}, {"net", 1, 0},
    {"group", 1, 0}, {"task_scheduler", 1, 0}, {"dirsvs", 1, 0},
};

const Module *FindModule(const char *szName) {
    for (const auto &m : kModules)
        if (strcmp(m.szName, szName) == 0) return &m;
    return nullptr;
}

// Adds the compatible plug-ins of one directory, in the listing's order.
bool Collect(const char *szDir, const Module &module, QLIBSZLIST **ppPlugins) {
    struct stat st;
    // A directory that does not exist just means no plug-ins there; other stat errors are left to
    // the listing below.
    if (stat(szDir, &st) != 0 && errno == ENOENT) return true;
    QLIBSZLIST *pNames = QLIBCSzListAlloc(512);
    if (pNames == nullptr) return false;
    if (QLIBCFileEnumDir(szDir, nullptr, &pNames, 0x80) < 0) {
        QLIBC_LOG(LOG_ERR, "Plugin file enum fail!:%s" QLIBC_ERR_STATE_FMT, szDir,
                  QLIBC_ERR_STATE_ARGS);
        QLIBCSzListFree(pNames);
        return false;
    }
    bool ok = true;
    for (int i = 0; ok && i < pNames->nItem; i++) {
        char szPath[4096];
        // snprintf returns the length it needed, so a path that was cut short is skipped instead
        // of naming another file.
        if (snprintf(szPath, sizeof(szPath), "%s/%s", szDir, QLIBCSzListGet(pNames, i)) >=
            static_cast<int>(sizeof(szPath)))
            continue;
        // Must come before the version question, which already runs the file.
        if (!qlibc::plugin::IsTrusted(szPath)) continue;
        char szLine[1024];
        if (!qlibc::plugin::VersionAnswer(szPath, szLine, sizeof(szLine))) continue;
        (void)QLIBCStrTrimSpace(szLine, nullptr);
        int major = 0;
        int minor = 0;
        // For "share" at 2.0, the answer "2.0" is kept, while "2.1", "1.0" and "2" are passed
        // over.
        if (sscanf(szLine, "%d.%d", &major, &minor) != 2 || major != module.major ||
            minor > module.minor)
            continue;
        ok = QLIBCSzListPush(ppPlugins, szPath) >= 0;
    }
    QLIBCSzListFree(pNames);
    return ok;
}

}  // namespace

int QLIBPluginInit(const char *szModule, const char *szEvent, QLIBPLUGIN *pPlugin) {
    qlibc::plugin::CallerError keepCallerError(false);
    // Zeroed before the checks so that the failure path never frees stale pointers. A structure
    // already filled must go through QLIBPluginExit first, or its lists are lost.
    if (pPlugin != nullptr) memset(pPlugin, 0, sizeof(*pPlugin));
    bool ok = QLIBC_CHECK_ARG(szModule != nullptr, "((void *)0) != szModule") &&
              QLIBC_CHECK_ARG(szEvent != nullptr, "((void *)0) != szEvent") &&
              QLIBC_CHECK_ARG(pPlugin != nullptr, "((void *)0) != pPlugin");
    if (ok) {
        pPlugin->pPlugins = QLIBCSzListAlloc(1024);
        pPlugin->pArgs = QLIBCSzHashAlloc(1024);
        if (pPlugin->pPlugins == nullptr || pPlugin->pArgs == nullptr) {
            QLIBC_ERR(QLIBC_E_BUFFER);
            ok = false;
        }
    }
    const Module *module = ok ? FindModule(szModule) : nullptr;
    if (ok && module == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        ok = false;
    }
    // The order matters: plug-ins under /usr/libexec are listed, and later run, before those under
    // /usr/local/libexec.
    for (const char *szRoot : {"/usr/libexec", "/usr/local/libexec"}) {
        if (!ok) break;
        char szDir[4096];
        if (snprintf(szDir, sizeof(szDir), "%s/%s", szRoot, szEvent) >=
            static_cast<int>(sizeof(szDir))) {
            QLIBC_ERR(QLIBC_E_BUFFER);
            ok = false;
            break;
        }
        ok = Collect(szDir, *module, &pPlugin->pPlugins);
    }
    if (!ok) {
        QLIBC_LOG(LOG_ERR, "Plugin init Failed (module %s envent %s) " QLIBC_ERR_STATE_FMT,
                  szModule != nullptr ? szModule : "(null)",
                  szEvent != nullptr ? szEvent : "(null)", QLIBC_ERR_STATE_ARGS);
        if (pPlugin != nullptr) {
            QLIBCSzListFree(pPlugin->pPlugins);
            QLIBCSzHashFree(pPlugin->pArgs);
            memset(pPlugin, 0, sizeof(*pPlugin));
        }
        return -1;
    }
    // Set last, since QLIBPluginAction runs plug-ins only when this is set.
    pPlugin->bInit = 1;
    return 0;
}
