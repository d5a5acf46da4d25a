/*
 * Gives 1 when QLIBCPs counts a matching process; its -1 becomes 0.
 */
#include "core/cxx/log.h"

int QLIBCProcIsAlive(const char *szName) {
    if (!QLIBC_CHECK_ARG(nullptr != szName, "((void *)0) != szName")) return 0;
    return QLIBCPs(szName, nullptr, 0) > 0 ? 1 : 0;
}
