/*
 * Frees the plug-in list and the arguments and clears the fields, so that a later QLIBPluginAction
 * returns 0 without forking.
 */
#include "core/plugin/plugin_internal.h"

int QLIBPluginExit(QLIBPLUGIN *pPlugin) {
    qlibc::plugin::CallerError keepCallerError(false);
    if (!QLIBC_CHECK_ARG(pPlugin != nullptr, "((void *)0) != pPlugin")) return -1;
    QLIBCSzListFree(pPlugin->pPlugins);
    QLIBCSzHashFree(pPlugin->pArgs);
    pPlugin->pPlugins = nullptr;
    pPlugin->pArgs = nullptr;
    pPlugin->bInit = 0;
    return 0;
}
