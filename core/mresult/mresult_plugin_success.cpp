/*
 * Answers 1 while no plugin error is flagged, 0 for a flagged or null result.
 */
#include "core/cxx/log.h"

int QLIBCMResultPluginSuccess(const QLIBMRESULT *pMResult) {
    if (!QLIBC_CHECK_ARG(pMResult != nullptr, "((void *)0) != pMResult")) return 0;
    return pMResult->pluginError ? 0 : 1;
}
