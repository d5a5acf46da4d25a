/*
 * Flags a plugin error on the result; QLIBCMResultInit clears the flag again.
 */
#include "core/cxx/log.h"

int QLIBCMResultSetPluginError(QLIBMRESULT *pMResult) {
    if (!QLIBC_CHECK_ARG(pMResult != nullptr, "((void *)0) != pMResult")) return -1;
    pMResult->pluginError = 1;
    return 0;
}
