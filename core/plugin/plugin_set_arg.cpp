/*
 * Stores one named value that QLIBPluginAction later puts in the runner's environment for the
 * plug-ins. The structure must have been filled by QLIBPluginInit; an empty name is refused, an
 * empty value passes the checks.
 */
#include "core/plugin/plugin_internal.h"

int QLIBPluginSetArg(QLIBPLUGIN *pPlugin, const char *szName, const char *szValue) {
    qlibc::plugin::CallerError keepCallerError(false);
    if (!QLIBC_CHECK_ARG(pPlugin != nullptr && pPlugin->pArgs != nullptr,
                         "((void *)0) != pPlugin && ((void *)0) != pPlugin->pArgs") ||
        !QLIBC_CHECK_ARG(szName != nullptr && szName[0] != '\0',
                         "((void *)0) != szName && '\\0' != szName[0]") ||
        !QLIBC_CHECK_ARG(szValue != nullptr, "((void *)0) != szValue"))
        return -1;
    return QLIBCSzHashSetValue(&pPlugin->pArgs, szName, szValue) < 0 ? -1 : 0;
}
